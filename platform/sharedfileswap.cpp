#include "platform/sharedfileswap.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The file open for the lease, closed (and the lease let go) with this object.
class LeasedFile {
 public:
  explicit LeasedFile(const std::string& path) {
    // Not blocking: where another holds a lease on it, the open would wait for that lease to be
    // let go. That wait itself says the file is held.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_error = m_fd < 0 ? errno : 0;
  }
  ~LeasedFile() { close(); }
  LeasedFile(const LeasedFile&) = delete;
  LeasedFile& operator=(const LeasedFile&) = delete;
  int fd() const { return m_fd; }
  int error() const { return m_error; }
  LeaseAnswer take() {
    const LeaseAnswer answer = takeWriteLease(m_fd);
    m_held = answer == LeaseAnswer::Granted;
    return answer;
  }
  void close() {
    if (m_fd < 0) return;
    if (m_held) letGoOfLease(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_held = false;
  }

 private:
  int m_fd = -1;
  int m_error = 0;
  bool m_held = false;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// After a swap took off the name a file that must stay there: it goes back. The new content is
// left under the temporary's name, for the swap's end to drop once SharedSwapCheck::notSwapped
// was called (what cannot be put back stays under the temporary's name, a leftover the next save
// looks at).
void putBack(const NewContent& content, const std::string& target) {
  const int err = exchangeNames(content.path, target);
  if (err == ENOENT) renameIfFree(content.path, target);
}

// The lease, the look and the swap of swapSharedFile, once the new content is whole.
ReplaceOutcome swapInto(const std::string& path, const std::string& target, const SharedSwapCheck& check,
                        NewContent& content);

// Whether the file at `path` is the new content.
bool isNewContent(const NewContent& content, const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_dev == content.device && st.st_ino == content.inode;
}

// Whether the last of a file's `size` bytes (read through `fd`) is no line end, or cannot be read.
bool lastByteIsNoLineEnd(int fd, off_t size) {
  char last = '\n';
  return readFileAt(fd, &last, 1, static_cast<std::uint64_t>(size) - 1) != 1 || last != '\n';
}

}  // namespace

bool endsInsideLine(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool inside =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && lastByteIsNoLineEnd(fd, st.st_size);
  ::close(fd);
  return inside;
}

ReplaceOutcome swapSharedFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                              const SharedSwapCheck& check) {
  const std::string target = resolveFileLinks(path);
  if (const std::optional<std::string> why = whyNotReplaceable(target)) throw FileWriteError(path, *why, true);
  // A stopped save's leftovers may hold another program's lines: they are left to the caller,
  // who looks at what they hold first.
  const std::string prefix = saveTemporaryPrefix(
      fs::path(check.temporaryFor.empty() ? target : resolveFileLinks(check.temporaryFor)).filename().string());
  // The new content is made before the lease is asked for: the lease holds off the other
  // program's opens, and does so only for the moments of the look and the swap.
  NewContent content;
  writeNewContent(path, prefix, produce, content);
  if (check.beforeSwap) check.beforeSwap(content.path, content.written);
  try {
    return swapInto(path, target, check, content);
  } catch (...) {
    if (!isNewContent(content, target)) {
      if (check.notSwapped) check.notSwapped();
      // Put back by the swap, or never swapped: dropped only now.
      if (content.fd >= 0)
        content.drop();
      else if (isNewContent(content, content.path))
        ::unlink(content.path.c_str());
    }
    throw;
  }
}

namespace {

ReplaceOutcome swapInto(const std::string& path, const std::string& target, const SharedSwapCheck& check,
                        NewContent& content) {
  runReplaceHook(ReplaceStep::Before, path);

  ReplaceOutcome out;
  out.written = content.written;
  LeasedFile file(target);
  if (file.fd() < 0) {
    if (file.error() == EWOULDBLOCK) throw LeaseNotHeld(path, LeaseAnswer::OpenElsewhere);
    if (file.error() != ENOENT) throw FileWriteError(path, writeErrorReason(file.error()), isWriteRefusal(file.error()));
    // Nothing there to lose: the new file takes the name while it is free, and a file another
    // program made meanwhile stays.
    runReplaceHook(ReplaceStep::AfterLook, path);
    const int err = renameIfFree(content.path, target);
    if (err == EEXIST) throw LeaseNotHeld(path, LeaseAnswer::OpenElsewhere);
    if (err != 0) throw FileWriteError(path, writeErrorReason(err), isWriteRefusal(err));
    content.inPlace();
    syncFolderOf(target);
    return out;
  }
  // A file the caller never read is no file it may write over, whoever has it open.
  if (check.onlyWhereNone) throw TargetNotRead(path);
  const LeaseAnswer answer = file.take();
  if (answer != LeaseAnswer::Granted) throw LeaseNotHeld(path, answer);
  struct stat leased {};
  if (::fstat(file.fd(), &leased) != 0) throw LeaseNotHeld(path, LeaseAnswer::NoFile);
  // A file that ends inside a line may have half a line of the other program's in it, whose
  // other half it writes later: it is never written over, also where the user agreed to write
  // over it and it is kept beside (the other half would land in the file written, cut off from
  // its first half in the copy).
  if (leased.st_size > 0 && lastByteIsNoLineEnd(file.fd(), leased.st_size)) throw TargetEndsInsideLine(path);
  // Under the lease nobody else has the file open and nobody can open it: its bytes stand still
  // until it is let go. They are read through the lease's own file, as any other open of it
  // would break the lease.
  if (check.expected.known()) {
    const FileChange change = compareWithOpenFile(check.expected, file.fd());
    if (check.keepAs.empty()) {
      if (change == FileChange::Appended) throw TargetAppended(path);
      if (change == FileChange::Replaced) throw TargetChanged(path);
    }
  }
  runReplaceHook(ReplaceStep::AfterLook, path);
  // A second name made since the lease was granted, or the name taken by another file (neither
  // a link nor a rename breaks a lease).
  struct stat now {};
  if (::fstat(file.fd(), &now) != 0 || now.st_nlink == 0) throw TargetChanged(path);
  if (now.st_nlink != 1) throw LeaseNotHeld(path, LeaseAnswer::SecondName);
  if (!leaseStillHeld(file.fd())) throw LeaseNotHeld(path, LeaseAnswer::OpenElsewhere);

  int err = exchangeNames(content.path, target);
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    // A file system that cannot swap two names at once: the name must still lead to the leased
    // file, and a plain rename replaces it.
    struct stat atName {};
    if (::lstat(target.c_str(), &atName) != 0 || !sameFile(atName, leased))
      throw LeaseNotHeld(path, LeaseAnswer::OpenElsewhere);
    if (!check.keepAs.empty()) {
      if (::link(target.c_str(), check.keepAs.c_str()) != 0) {
        err = errno;
        throw CopyNotKept(path, check.keepAs, writeErrorReason(err));
      }
      out.keptAs = check.keepAs;
    }
    if (::rename(content.path.c_str(), target.c_str()) != 0) {
      err = errno;
      if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
      throw FileWriteError(path, writeErrorReason(err), isWriteRefusal(err));
    }
    content.inPlace();
  } else if (err != 0) {
    throw FileWriteError(path, writeErrorReason(err), isWriteRefusal(err));
  } else {
    content.inPlace();
    runReplaceHook(ReplaceStep::After, path);
    // What came off the name must be the leased file, and nobody may have started to open it:
    // a process that looked up the name before the swap waits in its open for the lease, and
    // gets the file it looked up once the lease is let go, so that file goes back first.
    struct stat off {};
    const bool ours = ::lstat(content.path.c_str(), &off) == 0 && sameFile(off, leased);
    if (!ours || !leaseStillHeld(file.fd())) {
      putBack(content, target);
      throw LeaseNotHeld(path, LeaseAnswer::OpenElsewhere);
    }
    // The file taken off holds what was expected, or what the user agreed to keep.
    if (!check.keepAs.empty()) {
      const int why = renameIfFree(content.path, check.keepAs);
      if (why != 0) {
        putBack(content, target);
        throw CopyNotKept(path, check.keepAs, writeErrorReason(why));
      }
      out.keptAs = check.keepAs;
    } else {
      ::unlink(content.path.c_str());
    }
  }
  file.close();
  syncFolderOf(target);
  return out;
}

}  // namespace

}  // namespace platform
