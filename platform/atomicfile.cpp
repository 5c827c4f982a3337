#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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
// What the copy of a file written over in place is called beside it, after the file's name.
constexpr const char* kBeforeSaveMark = ".qvx-before-save";

std::string systemReason(int err) { return std::strerror(err); }

// The errors that mean this user may not write there, not that writing failed.
bool isAccessError(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == EBUSY || err == EISDIR;
}

// Removes the temporaries with the given prefix in `folder` that no save holds any more: a
// save keeps its temporary locked until it is renamed, and a stopped save loses the lock.
void removeStaleTemporaries(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporaryTail || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    const std::string path = it->path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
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
    // Readable too: a file written over in place is written from it.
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

struct FileSystemFeatures {
  bool renameExchange = true;
  bool writeLease = true;
};
FileSystemFeatures& features() {
  static FileSystemFeatures f;
  return f;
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
  for (int attempt = 0; features().renameExchange && attempt < 3; ++attempt) {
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

// After a swap took off the name a file another program had just renamed into place with lines
// appended: that file goes back in place (its new lines are then taken in and written again), and
// the new file is dropped. Should yet another file have been renamed in that instant, it is the
// newest and stays at the name, as the other program's rename meant.
void putBack(const std::string& temporary, const fs::path& target, const struct stat& ours) {
  if (renameWith(temporary, target.string(), RENAME_EXCHANGE) != 0) {
    // The name was removed meanwhile: the other program's file takes it again.
    renameWith(temporary, target.string(), RENAME_NOREPLACE);
  } else {
    struct stat back {};
    if (::lstat(temporary.c_str(), &back) == 0 && (back.st_dev != ours.st_dev || back.st_ino != ours.st_ino))
      renameWith(temporary, target.string(), RENAME_EXCHANGE);
  }
  ::unlink(temporary.c_str());
}

// The name of the copy an in-place save of `fileName` keeps of the file first: a copy a save cut
// short left stays, and the next one takes a numbered name.
std::string beforeSaveName(const std::string& fileName, int number) {
  const std::string stem = fitFileName(fileName, std::strlen(kBeforeSaveMark) + 8) + kBeforeSaveMark;
  return number <= 1 ? stem : stem + "-" + std::to_string(number);
}

bool fsyncOk(int fd) { return ::fsync(fd) == 0; }

// Copies the first `count` bytes of `from` into `to`, from its start.
bool copyBytes(int from, int to, std::uint64_t count) {
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - done));
    const long long n = readFileAt(from, buffer.data(), want, done);
    if (n <= 0) return n == 0;  // cut shorter meanwhile: the rest is gone anyway
    if (!writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The copy an in-place save keeps of the file before it writes over it, and what the file held
// then against the last look.
struct KeptBefore {
  std::string name;
  FileChange change = FileChange::Replaced;  // since the last look
  std::string since;                         // the lines appended since the last look
};

// Keeps the bytes the file open as `file` holds in a new copy beside it, on disk before this
// returns, and compares them with `looked`, the file as the last look saw it. Bytes appended
// meanwhile are copied too, until a look at the file's length after the copy reached the disk
// finds nothing more: the file is written over right after that. False with errno set.
bool keepBeforeSave(int file, const fs::path& folder, const std::string& fileName, mode_t mode,
                    const std::optional<FileFingerprint>& looked, KeptBefore& kept) {
  int copy = -1;
  for (int number = 1; copy < 0 && number < 1000; ++number) {
    kept.name = (folder / beforeSaveName(fileName, number)).string();
    copy = ::open(kept.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (copy < 0 && errno != EEXIST) return false;
  }
  if (copy < 0) return false;
  const std::uint64_t seen = looked ? looked->size : 0;
  std::uint64_t hash = kFingerprintHashStart;
  std::uint64_t copied = 0;
  char last = '\n';
  bool shrank = false;
  std::vector<char> buffer(1 << 20);
  bool ok = ::fchmod(copy, mode & 07777) == 0;
  for (int round = 0; ok && round < 8; ++round) {
    struct stat st {};
    ok = ::fstat(file, &st) == 0;
    if (ok && round > 0 && static_cast<std::uint64_t>(st.st_size) == copied) break;
    shrank = shrank || static_cast<std::uint64_t>(st.st_size) < copied;
    while (ok && copied < static_cast<std::uint64_t>(st.st_size)) {
      const auto left = static_cast<std::uint64_t>(st.st_size) - copied;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
      const long long n = readFileAt(file, buffer.data(), want, copied);
      if (n <= 0) break;
      const auto count = static_cast<std::size_t>(n);
      ok = writeAll(copy, std::string_view(buffer.data(), count));
      // The bytes the last look saw are hashed; those after them are the lines appended since.
      const auto inSeen = static_cast<std::size_t>(copied < seen ? std::min<std::uint64_t>(count, seen - copied) : 0);
      hash = continueFingerprintHash(hash, buffer.data(), inSeen);
      if (inSeen > 0) last = buffer[inSeen - 1];
      kept.since.append(buffer.data() + inSeen, count - inSeen);
      copied += count;
    }
    if (ok) ok = fsyncOk(copy);
    if (ok && round == 0) syncFolder(folder);
  }
  const int err = errno;
  ::close(copy);
  if (!ok) {
    ::unlink(kept.name.c_str());
    errno = err;
    return false;
  }
  if (looked && !shrank && copied >= seen && hash == looked->hash)
    kept.change = copied == seen ? FileChange::Unchanged : last == '\n' ? FileChange::Appended : FileChange::Replaced;
  if (kept.change != FileChange::Appended) kept.since.clear();
  return true;
}

// Empties the file open as `file` (for appending) and writes `ours` followed by `after` into it
// with one write, so that another process's appends land before or after it, never inside it.
// Bytes that landed before it (between the truncate and the write) are moved after it. False
// with errno set on a failure.
bool writeWhole(int file, std::string_view ours, std::string after) {
  for (int round = 0; round < 8; ++round) {
    if (::ftruncate(file, 0) != 0) return false;
    const std::string joined = after.empty() ? std::string() : std::string(ours) + after;
    const std::string_view all = after.empty() ? ours : std::string_view(joined);
    if (!writeAll(file, all)) return false;
    // Appending leaves the offset at the end of what this write put in.
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    if (end < 0) return false;
    const auto before = static_cast<std::uint64_t>(end) - all.size();
    if (before == 0) return true;
    // Another process appended between the truncate and the write: its bytes stand first.
    struct stat st {};
    if (::fstat(file, &st) != 0) return false;
    std::string head(static_cast<std::size_t>(before), '\0');
    std::string rest(static_cast<std::size_t>(st.st_size - end), '\0');
    if (readFileAt(file, head.data(), head.size(), 0) != static_cast<long long>(head.size())) return false;
    rest.resize(static_cast<std::size_t>(std::max(0LL, readFileAt(file, rest.data(), rest.size(), end))));
    after += head + rest;
  }
  errno = EAGAIN;
  return false;
}

// Writes the new content, `size` bytes in the temporary `temporaryFd`, over the file at `target`
// itself: the old bytes are kept in a copy beside it first, and that copy goes once the new
// bytes are on disk; a failed write puts the old bytes back. Lines appended since the last look
// (`looked`, the file as it saw it) follow the new content, for the caller to take in. Returns
// the copy when the file was written anew since that look: that version is then kept in it.
// `writtenNs` receives the file's time.
std::string writeOver(const std::string& path, const fs::path& target, const fs::path& folder, int temporaryFd,
                      std::uint64_t size, mode_t mode, const std::optional<FileFingerprint>& looked,
                      std::int64_t& writtenNs) {
  auto fail = [&](int err) { throw FileWriteError(path, systemReason(err), isAccessError(err)); };
  const int file = ::open(target.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) fail(errno);
  void* map = size > 0 ? ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, temporaryFd, 0)
                       : nullptr;
  auto release = [&] {
    if (map && map != MAP_FAILED) ::munmap(map, static_cast<std::size_t>(size));
    ::close(file);
  };
  KeptBefore before;
  if (map == MAP_FAILED || !keepBeforeSave(file, folder, target.filename().string(), mode, looked, before)) {
    const int err = errno;
    release();
    fail(err);
  }
  const std::string_view ours(static_cast<const char*>(map), map ? static_cast<std::size_t>(size) : 0);
  if (!writeWhole(file, ours, std::move(before.since)) || !fsyncOk(file)) {
    const int err = errno;
    // The old bytes go back; where even that fails, the copy stays and the next open names it.
    const int copy = ::open(before.name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat kept {};
    if (copy >= 0 && ::fstat(copy, &kept) == 0 && ::ftruncate(file, 0) == 0 &&
        copyBytes(copy, file, static_cast<std::uint64_t>(kept.st_size)) && fsyncOk(file))
      ::unlink(before.name.c_str());
    if (copy >= 0) ::close(copy);
    release();
    fail(err);
  }
  struct stat st {};
  if (::fstat(file, &st) == 0) writtenNs = modifiedNs(st);
  release();
  if (looked && changedByAnother(before.change) && before.change != FileChange::Appended) return before.name;
  ::unlink(before.name.c_str());
  syncFolder(folder);
  return std::string();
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

void setBeforeReplaceHook(std::function<void(const std::string& path)> hook) { beforeReplaceHook() = std::move(hook); }

void setAfterLastLookHook(std::function<void(const std::string& path)> hook) { afterLastLookHook() = std::move(hook); }

void useFileSystemFeatures(bool renameExchange, bool writeLease) { features() = {renameExchange, writeLease}; }

std::vector<std::string> cutShortSaveCopies(const std::string& path) {
  const fs::path target(resolveFileLinks(path));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string first = beforeSaveName(target.filename().string(), 1);
  std::vector<std::string> copies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, first.size(), first) != 0) continue;
    const std::string number = name.substr(first.size());
    if (!number.empty() && (number.size() < 2 || number[0] != '-' ||
                            number.find_first_not_of("0123456789", 1) != std::string::npos))
      continue;
    copies.push_back(it->path().string());
  }
  std::sort(copies.begin(), copies.end());
  return copies;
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
  return "." + fitFileName(fileName, kTemporaryTail + std::strlen(kTemporaryMark) + tag.size() + 1) + tag +
         kTemporaryMark;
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
  const std::string prefix = saveTemporaryPrefix(target.filename().string());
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
  // A process that keeps the file open for writing would go on writing into the old file, which
  // a rename leaves with no name: the file is then written over in place instead.
  struct stat held {};
  const bool inPlace = ::stat(target.c_str(), &held) == 0 && S_ISREG(held.st_mode) &&
                       heldOpenForWriting(target.string(), features().writeLease ? WriterProbe::LeaseThenProcesses
                                                                                 : WriterProbe::ProcessesOnly);
  // The new content took long to make: the file is looked at again now, through a second name
  // that keeps whatever is still written to it until the moment it is replaced.
  std::string aside;
  int asideFd = -1;
  // Taken before the comparison: whatever comes in after it follows the new content.
  const std::optional<FileFingerprint> lookedAt = inPlace ? fingerprintFile(target.string()) : std::nullopt;
  if (!inPlace && (check.expected.known() || !check.keepAs.empty()))
    asideFd = linkAside(folder, prefix, target, aside);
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
  if (inPlace) {
    out.inPlace = true;
    std::string since;
    try {
      since = writeOver(path, target, folder, fd, size, held.st_mode, lookedAt, out.written.modifiedNs);
    } catch (...) {
      leave();
      // The copy goes again: the file it was made of is still in place.
      if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
      throw;
    }
    leave();
    if (!since.empty()) {
      // Written anew by another program after the last look: that version is kept and named.
      out.changed = true;
      out.keptAs = since;
      if (check.nameCopy) {
        const std::string copy = check.nameCopy();
        if (::rename(since.c_str(), copy.c_str()) == 0) out.keptAs = copy;
      }
      syncFolder(folder);
    }
    return out;
  }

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
  // What came in the instant between the look and the replace is kept too: lines appended to
  // the file looked at, or another file put in its place.
  if (!takenOff.empty() && check.expected.known() && !(sameAsLooked && keptByName)) {
    const FileChange late = compareWithDisk(check.expected, takenOff);
    if (!sameAsLooked && late == FileChange::Appended && check.leaveAppended && check.keepAs.empty()) {
      putBack(temporary, target, written);
      dropAside();
      throw TargetAppended(path);
    }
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
