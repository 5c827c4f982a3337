/*
 * Runs a list of steps in one world inside a forked child and rebuilds its outcome in the caller.
 * The child takes on the world's environment, mounts and user, runs the Simulation there and sends
 * the outcome as text through a pipe; the parent reads to the end, reaps the child, removes the
 * folder and parses the text. Whatever needs root has to come before becomeQvxUser, which cannot
 * be undone.
 */
#include "tradefilesim/world.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tradefilesim/platformprocess.h"
#include "tradefilesim/qvxapi.h"
#include "tradefilesim/simulation.h"

namespace tradefilesim {

namespace fs = std::filesystem;

const char* worldName(World w) {
  switch (w) {
    case World::Beside: return "beside";
    case World::SecondName: return "second-name";
    case World::OtherUser: return "other-user";
    case World::OtherUsersFile: return "other-users-file";
    case World::PidNamespace: return "pid-namespace";
    case World::HidePid: return "hidepid";
    case World::HidePidOthersFile: return "hidepid-others-file";
    case World::SharedFileSystem: return "shared-file-system";
    case World::NoExtendedAttributes: return "no-xattr";
  }
  return "";
}

void PrintTo(World w, std::ostream* os) { *os << worldName(w); }

// Names the worlds that do without root, so a world added to the enum counts as needing it until
// listed here.
bool needsRoot(World w) {
  return w != World::Beside && w != World::SecondName && w != World::SharedFileSystem &&
         w != World::NoExtendedAttributes;
}

// The pid keeps test processes running side by side apart and the counter keeps one process's runs
// apart: the second call in process 4711 gives qvx-sim-4711-2-tag.
std::string folderFor(const std::string& tag) {
  static int runs = 0;
  return (fs::temp_directory_path() /
          ("qvx-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + "-" + tag))
      .string();
}

std::optional<std::string> worldUnavailable(World w) {
  if (needsRoot(w) && ::geteuid() != 0)
    return std::string("the ") + worldName(w) + " world needs root (other users, namespaces, a /proc of its own)";
  return std::nullopt;
}

// The user id goes last, because setgroups and setgid need the root rights that setuid gives up.
bool becomeQvxUser() {
  const gid_t group = kPlatformUser;
  return ::setgroups(1, &group) == 0 && ::setgid(kPlatformUser) == 0 && ::setuid(kQvxUser) == 0;
}

// Violations end in a newline each, then come 0x1e, the steps, 0x1e and the log. runSteps looks
// for the first two 0x1e only, so one inside the log does no harm, but one inside the steps would
// cut them short.
void writeOutcome(int fd, const Outcome& out) {
  std::string text;
  for (const std::string& v : out.violations) text += v + '\n';
  text += '\x1e';
  text += out.steps;
  text += '\x1e';
  text += out.log;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

Outcome runSteps(World world, const std::vector<Step>& steps) {
  const std::string folder = folderFor(worldName(world));
  fs::create_directories(folder + "/home");
  fs::create_directories(folder + "/tmp");
  // The umask trims the mode of new folders, so it is set again here to let the world's other
  // users write.
  for (const std::string& f : {folder, folder + "/home", folder + "/tmp"}) ::chmod(f.c_str(), 0777);
  int result[2];
  if (::pipe(result) != 0) return Outcome{{"setup: no pipe"}, {}};
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::close(result[0]);
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    // What a killed process leaves in the temporary folder goes with the run's folder.
    ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    for (const char* v : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    const bool hidePid = world == World::HidePid || world == World::HidePidOthersFile;
    const bool otherUser = world == World::OtherUser || world == World::OtherUsersFile || hidePid;
    const bool othersFile = world == World::OtherUsersFile || world == World::HidePidOthersFile;
    if (world == World::SharedFileSystem) qvxapi::TreatFileSystemAsShared();
    if (world == World::NoExtendedAttributes) qvxapi::TreatFileSystemAsKeepingNoExtendedAttributes();
    {
      Outcome out;
      PlatformProcess platformProcess(otherUser ? kPlatformUser : 0);
      Simulation sim(world, folder, platformProcess);
      sim.makeFiles(othersFile ? kPlatformUser : otherUser ? kQvxUser : 0);
      pid_t reader = -1;
      bool ready = true;
      if (world == World::PidNamespace) {
        // QVX in a pid namespace of its own, with a /proc that shows only that namespace.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ready = false;
        // unshare leaves the caller in its old pid namespace; only children forked afterwards are
        // in the new one, and /proc must be mounted from there to show it.
        const pid_t inside = ready ? ::fork() : -1;
        if (inside == 0) {
          // Private propagation first, or the new /proc could spread to the mount namespace
          // outside.
          if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            out.violations.push_back("setup: no /proc of its own");
          else
            out = sim.run(steps);
          writeOutcome(result[1], out);
          ::_exit(0);
        }
        if (inside > 0) ::waitpid(inside, nullptr, 0);
        if (!ready) writeOutcome(result[1], Outcome{{"setup: no pid namespace"}, {}});
        ::_exit(0);
      }
      if (hidePid) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
          ready = false;
      }
      if (ready && otherUser) ready = becomeQvxUser();
      if (ready && world == World::OtherUser) {
        // A reader of QVX's own user holds the file open, as `tail -f` does.
        reader = ::fork();
        if (reader == 0) {
          // Started by the user, not made from a process of root's: its open files show.
          ::prctl(PR_SET_DUMPABLE, 1);
          const int fd = ::open((folder + "/trades.csv").c_str(), O_RDONLY);
          static_cast<void>(fd);
          for (;;) ::pause();
        }
      }
      out = ready ? sim.run(steps) : Outcome{{std::string("setup: the ") + worldName(world) + " world could not be made"}, {}};
      // The check matters: kill with -1 would signal every process it may reach. The reader also
      // inherited the pipe's write end, so while it lives the parent's read cannot end.
      if (reader > 0) {
        ::kill(reader, SIGKILL);
        ::waitpid(reader, nullptr, 0);
      }
      writeOutcome(result[1], out);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  std::string text;
  char buffer[4096];
  // Reading comes before waitpid, since a child with more output than the pipe holds would
  // otherwise block forever.
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(result[0]);
  int status = 0;
  ::waitpid(runner, &status, 0);
  std::error_code ec;
  if (!std::getenv("QVX_SIM_KEEP")) fs::remove_all(folder, ec);
  Outcome out;
  const std::size_t split = text.find('\x1e');
  // The number is the raw wait status: exit code 1 shows as 256, death by signal 9 as 9.
  if (split == std::string::npos) return Outcome{{"crash: the run ended without an outcome (" + std::to_string(status) + ")"}, text};
  std::istringstream violations(text.substr(0, split));
  for (std::string line; std::getline(violations, line);) out.violations.push_back(line);
  const std::size_t stepsEnd = text.find('\x1e', split + 1);
  out.steps = text.substr(split + 1, stepsEnd - split - 1);
  out.log = stepsEnd == std::string::npos ? std::string() : text.substr(stepsEnd + 1);
  return out;
}

}  // namespace tradefilesim
