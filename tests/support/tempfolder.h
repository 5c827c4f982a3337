#pragma once
// A folder of its own under the system's temporary folder, removed with everything in it when the
// test ends.
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>

class TempFolder {
 public:
  // `prefix` names the tests the folder belongs to, for whoever finds one a crash left.
  explicit TempFolder(const std::string& prefix = "qvx-test-") {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string root() const { return m_path.string(); }
  std::string file(const std::string& name) const { return (m_path / name).string(); }
  // A folder within, made where it is not there yet.
  std::string folder(const std::string& name) const {
    std::filesystem::create_directories(m_path / name);
    return (m_path / name).string();
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) names.insert(e.path().filename().string());
    return names;
  }
  std::size_t entryCount() const { return entries().size(); }

 private:
  std::filesystem::path m_path;
};
