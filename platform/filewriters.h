#pragma once
// Whether another process holds a file open for writing. A trading platform often opens its
// trade file once and keeps appending through that handle: a save that replaces the file by a
// rename would leave the platform writing into the old, deleted file, and every trade it wrote
// from then on would be in no file at all.
#include <string>

namespace platform {

// How the question is answered. A write lease (granted only while no other process has the file
// open) answers it for every process at once, but only for the file's owner and on file systems
// that grant leases; where it cannot say, the open files of the processes this user may look at
// answer it.
enum class WriterProbe {
  LeaseThenProcesses,
  ProcessesOnly,  // as where no lease can be had
};

// Who holds a file open for writing, as far as this user may see.
struct FileWriter {
  bool held = false;  // some process other than this look holds the file open for writing
  int pid = 0;        // that process, where its open files could be looked at; 0 when unseen
  std::string name;   // its command name, where the system shows it
};

// Whether a process other than this look holds the regular file at `path` open for writing, or
// holds it open in a way this user may not look at, and which process that is where it shows;
// nothing held for a file nobody writes, or no regular file there.
FileWriter findFileWriter(const std::string& path, WriterProbe probe = WriterProbe::LeaseThenProcesses);
inline bool heldOpenForWriting(const std::string& path, WriterProbe probe = WriterProbe::LeaseThenProcesses) {
  return findFileWriter(path, probe).held;
}

// "being written by another program (name, process 1234)", with as much of the writer as shows.
std::string beingWrittenText(const FileWriter& writer);

}  // namespace platform
