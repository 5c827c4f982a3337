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

// True when a process other than this look holds the regular file at `path` open for writing,
// or holds it open in a way this user may not look at; false for a file nobody writes, or no
// regular file there.
bool heldOpenForWriting(const std::string& path, WriterProbe probe = WriterProbe::LeaseThenProcesses);

}  // namespace platform
