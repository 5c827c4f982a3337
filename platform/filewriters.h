#pragma once
// Who else has a file open. A trading platform often opens its trade file once and keeps
// appending through that handle: a save that replaces the file by a rename would leave the
// platform writing into the old, deleted file, and every trade it wrote from then on would be in
// no file at all. Only one answer vouches that nobody does: a write lease the kernel grants,
// which it grants only while no other open file of any process of any user leads to the file,
// and which holds off every later open while it is held. It is asked only for the owner's files
// on a local file system. A look through /proc never vouches (a pid namespace or a /proc mounted
// with hidepid hides processes without a sign): it only names a holder in a message.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// What the kernel answered when asked for a write lease on a file, or why it was not asked.
enum class LeaseAnswer {
  Granted,        // nobody else has the file open
  OpenElsewhere,  // refused: some process has it open (which, and how, the refusal does not say)
  SecondName,     // the file has another name (a hard link), under which it may be written
  NotOwner,       // another user's file: only the owner may hold a lease
  NoLeases,       // the file system grants none
  Unwatched,      // a file system (network, FUSE) where the kernel here cannot see every open
  NoFile,         // nothing regular at the path
};

// Asks for a write lease on the regular file open as `fd` (opened read-only by this process,
// which must hold no other open file of it). On Granted the lease is held until letGoOfLease:
// meanwhile any open of the file by another process waits, and leaseStillHeld turns false.
LeaseAnswer takeWriteLease(int fd);
bool leaseStillHeld(int fd);
void letGoOfLease(int fd);

// Opens the file at `path`, asks for a write lease and lets it go at once.
LeaseAnswer askWriteLease(const std::string& path);

// Whether a write into the regular file open (read-only) as `fd` may be under way at this moment:
// false only where the kernel grants a read lease on it, which it grants only while no process
// has the file open for writing (a shared writable mapping of it included), and which is let go
// of at once. True wherever that cannot be asked (another user's file, a file system that grants
// no lease or where QVX cannot see every open).
bool mayBeWrittenNow(int fd);

// A process that holds a file open, as far as this user may see.
struct FileWriter {
  bool held = false;    // a process other than this one was seen holding the file open
  bool writes = false;  // ... for writing
  int pid = 0;
  std::string name;     // its command name, where the system shows it
};

// One pass through /proc for a process that holds the file at `path` open (one that writes it
// first): only to name it in a message. Nothing held where none shows, which says nothing. The
// pass is bounded (a few tenths of a second, so many open files looked at), this user's processes
// looked at first: past the bounds a holder goes unnamed.
FileWriter nameFileHolder(const std::string& path);
// For tests: the pass reads `root` in place of /proc (empty: /proc), looks at `openFiles` open files
// at most (0: the usual bound), and takes the time from `now` (empty: the steady clock).
void boundProcessPassForTests(const std::string& root, std::size_t openFiles,
                              std::function<std::chrono::steady_clock::time_point()> now);

// "held open for writing by another program (name, process 1234)", with as much of the holder as
// shows.
std::string heldForWritingText(const FileWriter& writer);

// For tests: looks behave as on a file system that grants no write lease (`writeLease` false),
// or one where QVX cannot see who writes (`unwatched`).
void useFileLookFeatures(bool writeLease, bool unwatched);
// Whether write leases are asked for (false only where a test said the file system grants none).
bool writeLeaseInUse();

}  // namespace platform
