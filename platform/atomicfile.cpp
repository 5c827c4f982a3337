#include "platform/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

std::function<void(const std::string&)>& beforeReplaceHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}


// The rename reaches the disk with the folder's entry, not only the file's content.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
  char tag[24];
  std::snprintf(tag, sizeof tag, "~%016llx",
                static_cast<unsigned long long>(
                    continueFingerprintHash(kFingerprintHashStart, fileName.data(), fileName.size())));
  return "." + fitFileName(fileName, kTemporaryTail + std::strlen(kTemporaryMark) + std::strlen(tag) + 1) + tag +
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
  // The new content took long to make: the file is looked at again now, through a second name
  // that keeps whatever is still written to it until the moment it is replaced.
  std::string aside;
  int asideFd = -1;
  if (check.expected.known() || !check.keepAs.empty()) asideFd = linkAside(folder, prefix, target, aside);
  // Whether there is a file to replace is asked again now: another program may have made or
  // removed it since the save began.
  struct stat now {};
  const bool present = asideFd >= 0 || ::lstat(target.c_str(), &now) == 0;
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
  if (!out.keptAs.empty()) {
    std::error_code ec;
    if (asideFd >= 0 && ::rename(aside.c_str(), out.keptAs.c_str()) == 0) {
      ::close(asideFd);
      asideFd = -1;
    } else if (!fs::copy_file(oldFile, out.keptAs, fs::copy_options::none, ec) || ec) {
      const std::string why = ec ? ec.message() : systemReason(errno);
      leave();
      throw CopyNotKept(path, out.keptAs, why);
    }
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    err = errno;
    leave();
    // The copy goes again: the file it was made of is still in place.
    if (!out.keptAs.empty()) ::unlink(out.keptAs.c_str());
    throw FileWriteError(path, systemReason(err), isAccessError(err));
  }
  ::close(fd);
  if (asideFd >= 0) {
    // What came in the instant between the look and the replace is kept too.
    if (check.expected.known() && changedByAnother(compareWithDisk(check.expected, aside)) && check.nameCopy) {
      out.changed = true;
      out.keptAs = check.nameCopy();
      if (::rename(aside.c_str(), out.keptAs.c_str()) != 0) {
        // Not left under a temporary's name, which the next save would take for a stopped one's.
        std::error_code ec;
        if (!fs::copy_file(aside, out.keptAs, fs::copy_options::none, ec) || ec) out.keptAs.clear();
      } else {
        ::close(asideFd);
        asideFd = -1;
      }
    }
    dropAside();
  }
  syncFolder(folder);
  out.written.path = path;
  out.written.size = size;
  out.written.modifiedNs = modifiedNs(written);
  out.written.hash = hash;
  return out;
}

}  // namespace platform
