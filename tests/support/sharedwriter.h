#pragma once
// A file mapped as another program maps it to write it in place: its bytes were written through
// the mapping once when it was made, so that its pages are dirty and writable, and a write to
// them now lands in the file without the system setting a new modification or change time.
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class SharedWriter {
 public:
  explicit SharedWriter(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || info.st_size <= 0) return;
    m_size = static_cast<std::size_t>(info.st_size);
    void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) return;
    m_bytes = static_cast<volatile char*>(p);
    for (std::size_t i = 0; i < m_size; ++i) m_bytes[i] = m_bytes[i];
  }
  ~SharedWriter() {
    if (m_bytes) ::munmap(const_cast<char*>(m_bytes), m_size);
    if (m_fd >= 0) ::close(m_fd);
  }
  SharedWriter(const SharedWriter&) = delete;
  SharedWriter& operator=(const SharedWriter&) = delete;

  bool ready() const { return m_bytes != nullptr; }
  void write(std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && at + i < m_size; ++i) m_bytes[at + i] = text[i];
  }

 private:
  int m_fd = -1;
  volatile char* m_bytes = nullptr;
  std::size_t m_size = 0;
};

}  // namespace testsupport
