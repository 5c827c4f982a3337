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

// Removes the temporaries with the given prefix in `folder` that no save holds any more: a
// save keeps its temporary locked until it is renamed, and a stopped save loses the lock.
void visitStaleTemporaries(const fs::path& folder, const std::string& prefix,
                           const std::function<void(const std::string& path)>& visit) {
  std::error_code ec;
  std::vector<std::string> stale;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporaryTail || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    stale.push_back(it->path().string());
  }
  for (const std::string& path : stale) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) visit(path);
    ::close(fd);
  }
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

// Appends `bytes` to the file at `path` (which must still be `file`) while no other process has
// it open: a write lease, granted only then, holds off every other open until the bytes are in,
// so that they never land inside a line another program is writing. False, with nothing
// written, where the file is open elsewhere, no lease can be had, or the file ends inside a line
// (the bytes would run on from it).
bool appendAlone(const std::string& path, const struct stat& file, std::string_view bytes) {
  if (!writeLeaseInUse()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
            ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (ok) {
    char last = '\n';
    ok = (st.st_size == 0 || (readFileAt(fd, &last, 1, static_cast<std::uint64_t>(st.st_size) - 1) == 1 && last == '\n')) &&
         writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  ::close(fd);
  return ok;
}

// The bytes of the file at `path` from `offset` on; nothing when it cannot be read.
std::optional<std::string> bytesFrom(const std::string& path, std::uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= offset) {
    bytes.emplace(static_cast<std::size_t>(static_cast<std::uint64_t>(st.st_size) - offset), '\0');
    const long long n = readFileAt(fd, bytes->data(), bytes->size(), offset);
    if (n < 0) bytes.reset();
    else bytes->resize(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// After a swap took off the name a file that must stay there (another program renamed it into
// place, appended to it, or holds it open): that file goes back in place, and the new file is
// dropped. Should yet another file have been renamed in that instant, it is the newest and stays
// at the name, as the other program's rename meant. Lines another program appended to the new
// file while it stood at the name follow at the end of the file put back; where they cannot be
// put there, the new file is kept under `nameCopy`'s name rather than dropped with them.
void putBack(const std::string& temporary, const fs::path& target, const struct stat& ours, const ReplaceCheck& check) {
  if (renameWith(temporary, target.string(), RENAME_EXCHANGE) != 0) {
    // The name was removed meanwhile: the other program's file takes it again.
    renameWith(temporary, target.string(), RENAME_NOREPLACE);
  } else {
    struct stat back {};
    if (::lstat(temporary.c_str(), &back) == 0 && (back.st_dev != ours.st_dev || back.st_ino != ours.st_ino))
      renameWith(temporary, target.string(), RENAME_EXCHANGE);
  }
  struct stat dropped {}, atName {};
  if (::lstat(temporary.c_str(), &dropped) == 0 && dropped.st_dev == ours.st_dev && dropped.st_ino == ours.st_ino &&
      dropped.st_size > ours.st_size) {
    // A program that opened the new file by its name may still be writing a line into it: its
    // lines are moved once it has let go of the file and they are whole, which takes it moments.
    bool moved = false;
    for (int wait = 0; !moved && wait < 40; ++wait) {
      const std::optional<std::string> theirs = bytesFrom(temporary, static_cast<std::uint64_t>(ours.st_size));
      moved = theirs && !theirs->empty() && theirs->back() == '\n' &&
              !(check.openElsewhere && check.openElsewhere(temporary).held) && ::stat(target.c_str(), &atName) == 0 &&
              appendAlone(target.string(), atName, *theirs);
      if (!moved) ::usleep(5000);
    }
    if (!moved && check.nameCopy && ::rename(temporary.c_str(), check.nameCopy().c_str()) == 0) return;
  }
  ::unlink(temporary.c_str());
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

ReplaceOutcome writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                                   const ReplaceCheck& check) {
  const fs::path target(resolveFileLinks(path));
  if (const std::optional<std::string> why = whyNotReplaceable(target.string())) throw FileWriteError(path, *why, true);
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Named after the file a link leads to, as forEachStaleTemporary looks for them.
  const std::string prefix = saveTemporaryPrefix(check.temporaryFor.empty()
                                                     ? target.filename().string()
                                                     : fs::path(resolveFileLinks(check.temporaryFor)).filename().string());
  removeStaleTemporaries(folder, prefix);

  std::string temporary;
  const int fd = createTemporary(folder, prefix, temporary);
  if (fd < 0) {
    const int err = errno;
    throw FileWriteError(path, systemReason(err), isAccessError(err));
  }
  // Held until the temporary is renamed or removed: a save of the same file meanwhile leaves it.
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool ok = true;
  int err = 0;
  std::uint64_t size = 0;
  std::uint64_t hash = kFingerprintHashStart;
  const ByteSink sink = [&](std::string_view piece) {
    if (!ok) return;
    ok = writeAll(fd, piece);
    if (!ok) {
      err = errno;
      return;
    }
    size += piece.size();
    hash = continueFingerprintHash(hash, piece.data(), piece.size());
  };
  try {
    produce(sink);
  } catch (...) {
    ::unlink(temporary.c_str());
    ::close(fd);
    throw;
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (ok && replacing) {
    // The new file keeps the mode of the old one, and its owner where this user may give it.
    [[maybe_unused]] const int owner = ::fchown(fd, old.st_uid, old.st_gid);
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  // Taken from the temporary before it is renamed (which keeps its time): a write by another
  // program after the rename then shows as a change.
  struct stat written {};
  if (ok) ok = ::fstat(fd, &written) == 0;
  if (!ok) {
    if (err == 0) err = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    throw FileWriteError(path, systemReason(err), isAccessError(err));
  }

  if (beforeReplaceHook()) beforeReplaceHook()(path);
  // A process that holds the file open for writing goes on writing into the file it holds: a
  // rename would leave that file without a name, and a write over it would meet the other
  // process's own writes wherever its offset stands. Such a file is left exactly as it is.
  struct stat held {};
  if (check.openElsewhere && check.lookBeforeReplace && ::stat(target.c_str(), &held) == 0 && S_ISREG(held.st_mode)) {
    FileWriter writer = check.openElsewhere(target.string());
    if (writer.held) {
      ::unlink(temporary.c_str());
      ::close(fd);
      throw TargetHeldOpen(path, std::move(writer));
    }
  }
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
  auto leave = [&] {
    dropAside();
    ::unlink(temporary.c_str());
    ::close(fd);
  };
  const std::string oldFile = asideFd >= 0 ? aside : target.string();
  const FileChange change =
      check.expected.known() ? compareWithDisk(check.expected, oldFile) : FileChange::Unchanged;
  ReplaceOutcome out;
  // A file removed meanwhile leaves nothing to keep, and nothing is lost.
  out.changed = present && changedByAnother(change);
  if (change == FileChange::Appended && check.leaveAppended && check.keepAs.empty()) {
    leave();
    throw TargetAppended(path);
  }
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
      leave();
      throw CopyNotKept(path, out.keptAs, why);
    }
  }
  if (afterLastLookHook()) afterLastLookHook()(path);

  out.written.path = path;
  out.written.size = size;
  out.written.modifiedNs = modifiedNs(written);
  out.written.hash = hash;

  // The new file and whatever stands at the name in this instant swap places at once: a file
  // another program renamed into place after the look is not lost unseen but comes out under
  // the temporary's name.
  const Replaced replaced = replaceByName(temporary, target);
  if (replaced.error != 0) {
    leave();
    if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
    throw FileWriteError(path, systemReason(replaced.error), isAccessError(replaced.error));
  }
  ::close(fd);
  // The file taken off the name: swapped out under the temporary's name, or, after a plain
  // rename, the old file under its second name.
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
  // The old file's second name is let go first: held open, it would keep the look below from
  // being a quick one, and the new file stands at the name meanwhile.
  if (replaced.exchanged && !keptByName) dropAside();
  if (afterReplaceHook()) afterReplaceHook()(path);
  // A process that opened the old file in the instant before the replace writes on into it,
  // where nobody would look: it goes back in place, as it is, and the new file is dropped. Asked
  // before the comparison below, so that what such a process wrote and let go of before this
  // look is compared there.
  if (!takenOff.empty() && check.openElsewhere) {
    FileWriter writer = check.openElsewhere(takenOff);
    if (writer.held) {
      if (replaced.exchanged)
        putBack(temporary, target, written, check);
      else
        ::rename(aside.c_str(), target.c_str());
      dropAside();
      // No save happened: the copy agreed to goes, also where it is a second name of the file.
      if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
      throw TargetHeldOpen(path, std::move(writer));
    }
  }
  // What came in the instant between the look and the replace is kept too: lines appended to
  // the file looked at, or another file put in its place.
  if (!takenOff.empty() && check.expected.known() && !(sameAsLooked && keptByName)) {
    const FileChange late = compareWithDisk(check.expected, takenOff);
    if (late == FileChange::Appended && check.leaveAppended && check.keepAs.empty()) {
      // Whole lines appended in that instant follow the new content at the name, where they
      // would have gone a moment later, and come up as lines appended to it. Where they cannot
      // be put there alone, the file goes back in place and they are taken in and written with
      // the others.
      const std::optional<std::string> lines = bytesFrom(takenOff, check.expected.size);
      if (!lines || lines->empty() || lines->back() != '\n' || !appendAlone(target.string(), written, *lines)) {
        if (replaced.exchanged)
          putBack(temporary, target, written, check);
        else
          ::rename(aside.c_str(), target.c_str());
        dropAside();
        throw TargetAppended(path);
      }
      out.linesFollow = true;
    } else if (changedByAnother(late) && check.nameCopy && (!sameAsLooked || out.keptAs.empty())) {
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
