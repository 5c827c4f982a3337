#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/filewriters.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

// The length of the random tail of a temporary's name.
constexpr std::size_t kTemporaryTail = 6;
// The longest file name (in bytes) the system's file systems take.
constexpr std::size_t kLongestName = NAME_MAX;
constexpr const char* kTemporaryMark = ".qvx-save-";

std::string systemReason(int err) { return std::strerror(err); }

// The errors that mean this user may not write there, not that writing failed.
bool isAccessError(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == EBUSY || err == EISDIR;
}

// Visits the temporaries with the given prefix in `folder`, with whether a save still holds one: a
// save keeps its temporary locked until it is renamed, and a stopped save loses the lock.
void visitTemporaries(const fs::path& folder, const std::string& prefix,
                      const std::function<void(const std::string& path, bool held)>& visit) {
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporaryTail || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    found.push_back(it->path().string());
  }
  for (const std::string& path : found) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    visit(path, ::flock(fd, LOCK_EX | LOCK_NB) != 0);
    ::close(fd);
  }
}

// Those no save holds any more.
void visitStaleTemporaries(const fs::path& folder, const std::string& prefix,
                           const std::function<void(const std::string& path)>& visit) {
  visitTemporaries(folder, prefix, [&visit](const std::string& path, bool held) {
    if (!held) visit(path);
  });
}

void removeStaleTemporaries(const fs::path& folder, const std::string& prefix) {
  visitStaleTemporaries(folder, prefix, [](const std::string& path) { ::unlink(path.c_str()); });
}

std::string randomTail() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937 draw(std::random_device{}());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string tail(kTemporaryTail, 'X');
  for (char& c : tail) c = kLetters[letter(draw)];
  return tail;
}

// Creates a new temporary beside the target with the usual permissions of a new file (the
// system applies the user's umask); its path goes to `name`. -1 with errno set on failure.
int createTemporary(const fs::path& folder, const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (folder / (prefix + randomTail())).string();
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A second name for the file at `target`, beside it under the temporaries' prefix, held open and
// locked as a temporary is (a stopped save's one goes with the temporaries). Whatever is written
// to the file stays under that name when the file loses its own. -1 when there is no file or the
// file system makes no second names.
int linkAside(const fs::path& folder, const std::string& prefix, const fs::path& target, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (folder / (prefix + randomTail())).string();
    if (::link(target.c_str(), name.c_str()) == 0) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ::unlink(name.c_str());
        break;
      }
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

// The rename reaches the disk with the folder's entry, not only the file's content.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::function<void(const std::string&)>& beforeReplaceHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::function<void(const std::string&)>& afterLastLookHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::function<void(const std::string&)>& afterReplaceHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// For tests: whether the file system swaps two names at once (useFileSystemFeatures).
bool& renameExchangeInUse() {
  static bool used = true;
  return used;
}

int renameWith(const std::string& from, const std::string& to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

// A file system that cannot swap two names, or a system that does not know the call.
bool refusesFlags(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

struct Replaced {
  bool exchanged = false;  // what stood at the name is now under the temporary's name
  int error = 0;           // the replace failed: nothing changed
};

// Puts the temporary in the target's place. Where the file system can, the two swap names in one
// step, so that whatever stands at the name in that very instant comes out under the
// temporary's name rather than vanishing; where nothing stands there, the temporary takes the
// name only if it is still free. Elsewhere a plain rename.
Replaced replaceByName(const std::string& temporary, const fs::path& target) {
  Replaced r;
  for (int attempt = 0; renameExchangeInUse() && attempt < 3; ++attempt) {
    if (renameWith(temporary, target.string(), RENAME_EXCHANGE) == 0) {
      r.exchanged = true;
      return r;
    }
    if (refusesFlags(errno)) break;
    if (errno != ENOENT) {
      r.error = errno;
      return r;
    }
    if (renameWith(temporary, target.string(), RENAME_NOREPLACE) == 0) return r;
    if (refusesFlags(errno)) break;
    // Made meanwhile: swapped with it next time round.
    if (errno != EEXIST) {
      r.error = errno;
      return r;
    }
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) r.error = errno;
  return r;
}

}  // namespace

std::string resolveFileLinks(const std::string& path) {
  fs::path p(path);
  // As many links as the system itself follows before it calls it a loop.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) return p.string();
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return path;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return path;
}

std::optional<std::string> whyNotReplaceable(const std::string& path) {
  struct stat st {};
  // A file that cannot be looked at is written or refused by the write itself.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return systemReason(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::string("Not a regular file");
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::string("The file is read-only");
  if (::access(path.c_str(), W_OK) != 0) return systemReason(errno);
  return std::nullopt;
}

std::optional<WriteRefusal> whyWriteRefused(const std::string& path) {
  const fs::path target(resolveFileLinks(path));
  if (const std::optional<std::string> why = whyNotReplaceable(target.string())) return WriteRefusal{*why, true};
  if (target.filename().string().size() > kLongestName) return WriteRefusal{systemReason(ENAMETOOLONG), false};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    const int err = errno;
    return WriteRefusal{systemReason(err), isAccessError(err)};
  }
  if (!S_ISDIR(st.st_mode)) return WriteRefusal{systemReason(ENOTDIR), false};
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    return WriteRefusal{systemReason(err), isAccessError(err)};
  }
  return std::nullopt;
}

std::optional<std::string> whyNotWritable(const std::string& path) {
  if (const std::optional<WriteRefusal> refusal = whyWriteRefused(path)) return refusal->reason;
  return std::nullopt;
}

std::string fitFileName(const std::string& stem, std::size_t tailBytes) {
  if (stem.size() + tailBytes <= kLongestName) return stem;
  std::size_t cut = tailBytes < kLongestName ? kLongestName - tailBytes : 0;
  // Never inside a character of several bytes.
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  return stem.substr(0, cut);
}

void forEachStaleTemporary(const std::string& path, const std::function<void(const std::string& stale)>& visit) {
  const fs::path target(resolveFileLinks(path));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  visitStaleTemporaries(folder, saveTemporaryPrefix(target.filename().string()), visit);
}

bool saveUnderWayBeside(const std::string& path) {
  const fs::path target(resolveFileLinks(path));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  bool held = false;
  visitTemporaries(folder, saveTemporaryPrefix(target.filename().string()),
                   [&held](const std::string&, bool isHeld) { held = held || isHeld; });
  return held;
}

void setBeforeReplaceHook(std::function<void(const std::string& path)> hook) { beforeReplaceHook() = std::move(hook); }

void setAfterLastLookHook(std::function<void(const std::string& path)> hook) { afterLastLookHook() = std::move(hook); }

void setAfterReplaceHook(std::function<void(const std::string& path)> hook) { afterReplaceHook() = std::move(hook); }

void useFileSystemFeatures(bool renameExchange, bool writeLease) {
  renameExchangeInUse() = renameExchange;
  useFileLookFeatures(writeLease, false);
}

bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string saveTemporaryPrefix(const std::string& fileName) {
  std::string prefix = "." + fileName + kTemporaryMark;
  if (prefix.size() + kTemporaryTail <= kLongestName) return prefix;
  // Long names that share their beginning still get temporaries of their own.
  const std::string tag = nameHashTag(fileName);
  std::string name = ".";
  name += fitFileName(fileName, kTemporaryTail + std::strlen(kTemporaryMark) + tag.size() + 1);
  name += tag;
  name += kTemporaryMark;
  return name;
}

FileFingerprint writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

FileFingerprint writeFileAtomically(const std::string& path, std::string_view bytes) {
  return writeFileAtomically(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

FileFingerprint writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
  return writeFileAtomically(path, produce, ReplaceCheck{}).written;
}

ReplaceOutcome writeFileAtomically(const std::string& path, std::string_view bytes, const ReplaceCheck& check) {
  return writeFileAtomically(path, [bytes](const ByteSink& sink) { sink(bytes); }, check);
}

NewContent::~NewContent() { drop(); }

void NewContent::drop() {
  if (fd < 0) return;
  ::unlink(path.c_str());
  ::close(fd);
  fd = -1;
}

void NewContent::inPlace() {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

void writeNewContent(const std::string& path, const std::string& prefix, const std::function<void(const ByteSink&)>& produce,
                     NewContent& out) {
  const fs::path target(resolveFileLinks(path));
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  out.fd = createTemporary(folder, prefix, out.path);
  if (out.fd < 0) {
    const int err = errno;
    throw FileWriteError(path, systemReason(err), isAccessError(err));
  }
  // Held until the temporary is renamed or removed: a save of the same file meanwhile leaves it.
  ::flock(out.fd, LOCK_EX | LOCK_NB);
  bool ok = true;
  int err = 0;
  std::uint64_t size = 0;
  std::uint64_t hash = kFingerprintHashStart;
  // A large file goes to the disk in stretches as it is made, each one waited for while the next
  // is written: the producer reports its progress between pieces, and the fsync at the end has
  // little left. Left all to the fsync, a few hundred megabytes held the window still for over a
  // second after its bar had reached the end.
  constexpr std::uint64_t kWriteThrough = std::uint64_t{8} << 20;
  constexpr std::uint64_t kInFlight = std::uint64_t{32} << 20;
  std::uint64_t begun = 0, waited = 0;
  const ByteSink sink = [&](std::string_view piece) {
    if (!ok) return;
    ok = writeAll(out.fd, piece);
    if (!ok) {
      err = errno;
      return;
    }
    size += piece.size();
    hash = continueFingerprintHash(hash, piece.data(), piece.size());
    if (size - begun < kWriteThrough) return;
    ::sync_file_range(out.fd, static_cast<off_t>(begun), static_cast<off_t>(size - begun), SYNC_FILE_RANGE_WRITE);
    begun = size;
    if (begun - waited <= kInFlight) return;
    const std::uint64_t upTo = begun - kInFlight;
    ::sync_file_range(out.fd, static_cast<off_t>(waited), static_cast<off_t>(upTo - waited),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    waited = upTo;
  };
  // What `produce` throws leaves no temporary behind (the destructor drops it).
  produce(sink);
  if (ok) ok = ::fsync(out.fd) == 0;
  if (ok && replacing) {
    // The new file keeps the mode of the old one, and its owner where this user may give it.
    [[maybe_unused]] const int owner = ::fchown(out.fd, old.st_uid, old.st_gid);
    ok = ::fchmod(out.fd, old.st_mode & 07777) == 0;
  }
  // Taken from the temporary before it is renamed (which keeps its time): a write by another
  // program after the rename then shows as a change.
  struct stat written {};
  if (ok) ok = ::fstat(out.fd, &written) == 0;
  if (!ok) {
    if (err == 0) err = errno;
    out.drop();
    throw FileWriteError(path, systemReason(err), isAccessError(err));
  }
  out.written.path = path;
  out.written.size = size;
  out.written.modifiedNs = modifiedNs(written);
  out.written.hash = hash;
  out.device = written.st_dev;
  out.inode = written.st_ino;
}

void runReplaceHook(ReplaceStep step, const std::string& path) {
  const std::function<void(const std::string&)>& hook = step == ReplaceStep::Before      ? beforeReplaceHook()
                                                        : step == ReplaceStep::AfterLook ? afterLastLookHook()
                                                                                         : afterReplaceHook();
  if (hook) hook(path);
}

int exchangeNames(const std::string& a, const std::string& b) {
  if (!renameExchangeInUse()) return EINVAL;
  return renameWith(a, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int renameIfFree(const std::string& from, const std::string& to) {
  if (renameWith(from, to, RENAME_NOREPLACE) == 0) return 0;
  if (!refusesFlags(errno)) return errno;
  // A file system that cannot say: the name is looked at first, and taken only while free.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string writeErrorReason(int err) { return systemReason(err); }

bool isWriteRefusal(int err) { return isAccessError(err); }

void syncFolderOf(const std::string& path) {
  const fs::path target(path);
  syncFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

ReplaceOutcome writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                                   const ReplaceCheck& check) {
  const fs::path target(resolveFileLinks(path));
  if (const std::optional<std::string> why = whyNotReplaceable(target.string())) throw FileWriteError(path, *why, true);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Named after the file a link leads to, as forEachStaleTemporary looks for them.
  const std::string prefix = saveTemporaryPrefix(check.temporaryFor.empty()
                                                     ? target.filename().string()
                                                     : fs::path(resolveFileLinks(check.temporaryFor)).filename().string());
  // Leftovers of a file QVX alone writes hold only an older or a newer version of that file.
  // Those of a trade file may hold another program's lines: whoever names `temporaryFor` looks
  // at them first (and keeps what they hold that no file that stays holds).
  if (check.temporaryFor.empty()) removeStaleTemporaries(folder, prefix);

  NewContent content;
  writeNewContent(path, prefix, produce, content);
  const std::string& temporary = content.path;
  if (check.beforeName) check.beforeName(content.fd);

  runReplaceHook(ReplaceStep::Before, path);
  // The new content took long to make: the file is looked at again now, through a second name
  // that keeps whatever is still written to it until the moment it is replaced.
  std::string aside;
  int asideFd = -1;
  if (check.expected.known() || !check.keepAs.empty()) asideFd = linkAside(folder, prefix, target, aside);
  // Whether there is a file to replace is asked again now: another program may have made or
  // removed it since the save began.
  struct stat looked {};
  const bool present = asideFd >= 0 ? ::fstat(asideFd, &looked) == 0 : ::lstat(target.c_str(), &looked) == 0;
  auto dropAside = [&] {
    if (asideFd < 0) return;
    ::unlink(aside.c_str());
    ::close(asideFd);
    asideFd = -1;
  };
  const std::string oldFile = asideFd >= 0 ? aside : target.string();
  const FileChange change =
      check.expected.known() ? compareWithDisk(check.expected, oldFile) : FileChange::Unchanged;
  ReplaceOutcome out;
  // A file removed meanwhile leaves nothing to keep, and nothing is lost.
  out.changed = present && changedByAnother(change);
  if (present) out.keptAs = check.keepAs;
  if (out.keptAs.empty() && out.changed && check.nameCopy) out.keptAs = check.nameCopy();
  // The copy takes its name before the file is replaced, so that a copy that cannot be made
  // leaves the file as it is. Under a second name of the old file it also holds what is written
  // to it from now on.
  bool keptByName = false;
  if (!out.keptAs.empty()) {
    std::error_code ec;
    if (asideFd >= 0 && ::rename(aside.c_str(), out.keptAs.c_str()) == 0) {
      ::close(asideFd);
      asideFd = -1;
      keptByName = true;
    } else if (!fs::copy_file(oldFile, out.keptAs, fs::copy_options::none, ec) || ec) {
      const std::string why = ec ? ec.message() : systemReason(errno);
      dropAside();
      throw CopyNotKept(path, out.keptAs, why);
    }
  }
  runReplaceHook(ReplaceStep::AfterLook, path);
  out.written = content.written;

  // The new file and whatever stands at the name in this instant swap places at once: a file
  // another program renamed into place after the look is not lost unseen but comes out under
  // the temporary's name.
  const Replaced replaced = replaceByName(temporary, target);
  if (replaced.error != 0) {
    dropAside();
    if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
    throw FileWriteError(path, systemReason(replaced.error), isAccessError(replaced.error));
  }
  content.inPlace();
  std::string takenOff;
  bool sameAsLooked = true;
  if (replaced.exchanged) {
    takenOff = temporary;
    struct stat off {};
    sameAsLooked = present && ::lstat(temporary.c_str(), &off) == 0 && off.st_dev == looked.st_dev &&
                   off.st_ino == looked.st_ino;
  } else if (asideFd >= 0) {
    takenOff = aside;
  }
  if (replaced.exchanged && !keptByName) dropAside();
  runReplaceHook(ReplaceStep::After, path);
  // What came in the instant between the look and the replace is kept too: lines appended to
  // the file looked at, or another file put in its place.
  if (!takenOff.empty() && check.expected.known() && !(sameAsLooked && keptByName)) {
    const FileChange late = compareWithDisk(check.expected, takenOff);
    if (changedByAnother(late) && check.nameCopy && (!sameAsLooked || out.keptAs.empty())) {
      out.changed = true;
      out.keptAs = check.nameCopy();
      if (::rename(takenOff.c_str(), out.keptAs.c_str()) == 0) {
        if (takenOff == aside) {
          ::close(asideFd);
          asideFd = -1;
        }
      } else {
        // Not left under a temporary's name, which the next save would take for a stopped one's.
        std::error_code ec;
        if (!fs::copy_file(takenOff, out.keptAs, fs::copy_options::none, ec) || ec) out.keptAs.clear();
      }
    }
  }
  if (replaced.exchanged) ::unlink(temporary.c_str());
  dropAside();
  syncFolder(folder);
  return out;
}

}  // namespace platform
