// The worlds the platform runs in beside QVX, and a run of steps in one of them: in a process of
// its own, which takes the world's user and namespaces, so that the test process stays as it was.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tradefilesim/filelines.h"
#include "tradefilesim/steps.h"

namespace tradefilesim {

enum class World {
  Beside,         // the platform is a process of QVX's user that QVX can see
  SecondName,     // the platform writes the file under a second name (a hard link)
  OtherUser,      // the platform runs as another user; QVX's user has a reader open (tail -f)
  OtherUsersFile, // the same, the file belonging to the platform's user, no reader
  PidNamespace,   // QVX in a pid namespace of its own (as a sandbox runs it), the platform outside
  HidePid,        // /proc mounted hidepid=2 and QVX an ordinary user: it sees no other user's process
  HidePidOthersFile,  // the same, the file belonging to the platform's user
  SharedFileSystem,   // a file system other machines write too, whose writers no look sees
  NoExtendedAttributes,  // beside, in a folder whose file system keeps no user extended attributes
};

const char* worldName(World w);

void PrintTo(World w, std::ostream* os);

bool needsRoot(World w);

constexpr uid_t kPlatformUser = 65534, kQvxUser = 65533;

// Running a list of steps in a world: in a process of its own, which takes the world's user and
// namespaces; the outcome comes back as text.

std::string folderFor(const std::string& tag);

// Why the world cannot be made here; nothing when it can.
std::optional<std::string> worldUnavailable(World w);

bool becomeQvxUser();

void writeOutcome(int fd, const Outcome& out);

// The steps in the world; a violation starting "setup:" means the world itself could not be made.
Outcome runSteps(World world, const std::vector<Step>& steps);

}  // namespace tradefilesim
