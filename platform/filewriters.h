#pragma once
// Who else has a file open. A trading platform often opens its trade file once and keeps
// appending through that handle: a save that replaces the file by a rename would leave the
// platform writing into the old, deleted file, and every trade it wrote from then on would be in
// no file at all. What this user may see of that is limited: a write lease answers for every
// process of every user at once, but only for the file's owner and on file systems that grant
// leases; the open files of other users' processes are hidden, and a file system shared with
// other machines shows none of theirs.
#include <string>

namespace platform {

// Who holds a file open for writing, as far as this user may see.
struct FileWriter {
  bool held = false;  // some process other than this look holds the file open for writing
  int pid = 0;        // that process, where its open files could be looked at; 0 when unseen
  std::string name;   // its command name, where the system shows it
};

// What one look at a file shows of the processes that have it open, and of what cannot be seen.
struct FileOpeners {
  bool regular = false;         // a regular file stands at the path and could be opened
  bool leaseGranted = false;    // no other open file leads to it, of any process of any user
  bool leaseRefused = false;    // a lease was refused because the file is open elsewhere
  bool processesHidden = false; // some process's open files could not be looked at
  bool readerSeen = false;      // a process this user may look at has it open, only for reading
  FileWriter writer;            // a process holds it open for writing (pid where it shows)
  unsigned long links = 0;      // the file's names (hard links)
  bool ownedByUser = false;     // this user owns it (only the owner may take a lease)
  bool sharedWithMachines = false;  // on a file system other machines write too (NFS, SMB, FUSE)
};

// Looks at the regular file at `path`: a write lease first, which answers alone when granted;
// the processes' open files only where it is not. Nothing regular at the path: `regular` false.
FileOpeners lookAtFileOpeners(const std::string& path);

// Whether a process other than this look holds the regular file at `path` open for writing, or
// holds it open in a way this user may not look at, and which process that is where it shows;
// nothing held for a file nobody writes, or no regular file there.
FileWriter findFileWriter(const std::string& path);
inline bool heldOpenForWriting(const std::string& path) { return findFileWriter(path).held; }

// "being written by another program (name, process 1234)", with as much of the writer as shows.
std::string beingWrittenText(const FileWriter& writer);

// For tests: looks behave as on a file system that grants no write lease (`writeLease` false),
// or that other machines write too, whose processes no look shows (`sharedWithMachines`).
void useFileLookFeatures(bool writeLease, bool sharedWithMachines);
// Whether write leases are asked for (false only where a test said the file system grants none).
bool writeLeaseInUse();

}  // namespace platform
