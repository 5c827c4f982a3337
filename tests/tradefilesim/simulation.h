// One run of steps: the platform's process, QVX's document and clock, and the record of what each
// did, held against the files after every step. The platform's steps are in platformsteps.cpp,
// QVX's in simulation.cpp, and each checker in a file of its own (check_*.cpp), all members of
// one class since they share the record of the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "engine/tradefile/tradefile.h"
#include "platform/filesnapshot.h"
#include "tradefilesim/filelines.h"
#include "tradefilesim/platformprocess.h"
#include "tradefilesim/qvxapi.h"
#include "tradefilesim/simui.h"
#include "tradefilesim/steps.h"
#include "tradefilesim/world.h"

namespace tradefilesim {

class Simulation {
 public:
  Simulation(World world, const std::string& folder, PlatformProcess& platform)
      : m_world(world), m_folder(folder), m_platform(platform) {
    m_file = m_folder + "/trades.csv";
    m_platformName = world == World::SecondName ? m_folder + "/platform-name.csv" : m_file;
    m_document = m_folder + "/system.qvx";
    m_scratch = m_folder + "/edited.txt.part";
    m_layout.m_columns[0] = static_cast<std::int32_t>(TradeColumnCode::Symbol);
    m_layout.m_columns[1] = static_cast<std::int32_t>(TradeColumnCode::ProfitLoss);
    m_layout.m_columnCount = 2;
  }

  // The trade file as the platform starts it, before any process is started.
  void makeFiles(uid_t owner);

  Outcome run(const std::vector<Step>& steps);

 private:
  // ---- the platform ----

  std::string lineOf(char letter, int id) const { return letter + std::to_string(id) + "," + std::to_string(id) + "\r\n"; }
  std::string content(char letter) const {
    std::string text;
    for (const int id : m_ids) text += lineOf(letter, id);
    return text;
  }

  // A step of the platform, on disk where `onDisk` (a killed save's process did it otherwise),
  // and in what the simulation knows of the platform's lines.
  void platformStep(const Step& s, bool onDisk);

  void release(bool onDisk);

  // A platform write a lease held off: it goes on once QVX's step is over.
  void defer(const Step& s);

  // The second half of a write the platform began lands. False when a lease QVX holds keeps the
  // fresh open of a line's second part waiting: it lands once QVX's step is over.
  bool land(bool onDisk = true);

  static bool sameFile(const std::string& a, const std::string& b) { return platform::samePath(a, b); }

  // A copy QVX saves beside the trade file: trades_<date and time>_<number>.csv.
  bool isCopyBeside(const std::string& path) const;
  std::set<std::string> copiesBeside() const;

  // ---- seams ----

  // `file`: the file replaced or read there.
  void atSeam(const char* seam, const std::string& file);

  // What `file` is to the run, as a seam's name gives it (kFileRoles): nothing for the trade file
  // and for a seam of no file (the pause).
  std::string roleOf(const std::string& file) const;

  // Whether the seam QVX passes is the one given by number or by name.
  bool isSeam(int number, const std::string& name, const std::string& label) const {
    return name.empty() ? number == m_seams : name == label;
  }

  // The step of the run at `index` came at the seam `label` (or "start" or "end"): its own seam
  // where `own` (a half that lands, a kill), else the one it waited for (@). A seam given by
  // number is noted by its name; one given by name must be where it came.
  void cameAt(int index, bool own, const std::string& label);

  // The run's steps with every seam by name, a seam given by number and never come to "end".
  std::string namedSteps() const;

  // ---- QVX ----

  void perform(const Step& s);

  // The platform's step that waits for a seam of QVX's step, and the half of a write that lands at
  // one, come as the step begins: where aimed at "start", or whatever their seam (`all`) where the
  // step needs the platform's file to itself from the start.
  void comeAtStart(bool all);

  void qvxStep(const Step& s);

  void open(bool readFails = false);

  // File Open while the trade file cannot be read: moved away for a moment (a folder not mounted
  // yet), emptied, or begun with bytes that are no text; the file chooser that follows is
  // cancelled, and the document opens without trades. The platform then puts its file back.
  void openUnread(int how);

  void edit(int n);

  // The deletions a save set out to write: the platform's lines they name may go from its file
  // even where the save did not end.
  void noteDeletionsSaved();

  void save();

  // A save in a process of its own, killed at the step's seam (it ends by itself where that seam
  // does not come). What it showed and did comes back through a pipe, the seams it passed too;
  // the document is gone with it.
  void killedSave(const Step& s, bool atCopysName = false);

  // Whether the lines hold the saved edit, or a later edit of the same trade that a killed save
  // set out to write.
  bool heldOrSuperseded(const std::vector<FileLine>& lines, const Fact& f) const;

  // After a save: each edit it saved is in the file the document reads, in a file its messages
  // named, or in a copy beside the file the save made (of what it wrote into the file, which the
  // platform may have written its own version over since).
  void settleFacts(const std::vector<std::string>& messages, const std::set<std::string>& copiesBefore);

  // The user chose to read the trades again, dropping the unsaved edits.
  void dropUnsavedOnRereadAnswer();

  // Whether the document reads the platform's file and holds none of the platform's lines the file
  // holds: it opened without the file's trades.
  bool heldNothingOfPlatformsFile() const;

  // Whether the document reads the platform's file and the file holds other bytes than the
  // document last read or wrote.
  bool changedSinceRead() const;

  // A platform step inside QVX's that changed the file before QVX wrote it.
  void changing(const std::function<void()>& step);

  // Whether the user answered the step's question to read the trades again, dropping the unsaved
  // edits.
  bool answeredReread() const;

  // A save replaced the platform's file only where the document held it, and only where the
  // platform had not changed it since the document read or wrote it: the platform owns a file it
  // writes, and may write its own version over anything QVX puts there.
  void checkWroteOnlyWhatItRead();

  // No read gave the file partway through a write: the halves of a stalled pwrite, or the first
  // part of a line.
  void checkRead(const char* what);

  // Whether the document reads the platform's file and has taken it in as it now stands.
  bool readsPlatformsFileAsItIs() const;

  // ---- the invariants after every step ----

  void noteMessages();

  // The files of the simulation's folder a message names.
  std::vector<std::string> namedIn(const std::vector<std::string>& messages) const;

  void check();

  static std::string factText(const Fact& f) {
    return f.deleted ? "(deleted " + f.key + ")" : "(" + f.key + " = " + std::to_string(static_cast<int>(f.value)) + ")";
  }

  void violation(const std::string& what) {
    m_out.violations.push_back(what);
    m_out.log += "\n    !! " + what + "\n";
  }

  enum Held { None, HeldAppend, HeldOwn };
  enum class PendingKind { Split, SplitFresh, PWrite };
  struct Pending {
    PendingKind kind;
    int atSeam;
    std::string rest;
    long at;
    int id;
    int stepsLeft = 0;  // QVX's steps to pass before the step at whose seam it lands
    std::string seam;   // the seam by name
    int index = -1;     // the step of the run that began it
    bool arrived = false;  // its seam has come (a lease QVX holds may keep it waiting still)
  };

  World m_world;
  std::string m_folder, m_file, m_platformName, m_document, m_scratch;
  PlatformProcess& m_platform;
  TradeFileFormat m_layout;
  SimUi m_ui;
  std::optional<qvxapi::Document> m_doc;
  std::string m_lastReadsFrom;

  // The platform.
  std::vector<int> m_ids;
  int m_nextId = 10;  // two digits and more: a line cut inside its value reads as another value
  char m_letter = 'T';
  Held m_held = None;
  std::optional<Pending> m_pending;
  std::set<int> m_unfinished;
  // Lines written in two fresh opens: the value of the first part (a whole last line to a read
  // while the file stood still), and those whose second part has landed.
  std::map<int, double> m_firstParts;
  std::set<int> m_completed;
  // In this step of QVX's: it replaced the platform's file; the document held none of that file's
  // lines as the step began.
  bool m_replacedPlatformsFile = false;
  bool m_heldNothingOfFile = false;
  // The platform's file held other bytes than the document last read or wrote, as the step began
  // or by a platform step inside it before QVX wrote the file.
  bool m_changedSinceRead = false;
  // The file has stood still since a first part was written: the read clock runs ahead.
  bool m_standingStill = false;
  static constexpr std::int64_t kStoodStillNs = 3'600'000'000'000;
  // The change time a stalled pwrite gave the file as its first half landed, and that file.
  std::int64_t m_stallBeganNs = 0;
  std::pair<dev_t, ino_t> m_stallFile{};

  // How far the clock a read judges change times by runs ahead of the system's. A pwrite that
  // stalls halfway is under way: to a read it began moments ago, however long this machine takes
  // over the steps between (a stall longer than a read's moments looks like a finished write to
  // any reader, and is beyond what a read can tell). Only while the file read is the one written.
  std::int64_t clockAheadNs() const {
    struct stat st {};
    if (m_pending && m_pending->kind == PendingKind::PWrite && m_stallBeganNs != 0 &&
        ::stat(m_file.c_str(), &st) == 0 && std::make_pair(st.st_dev, st.st_ino) == m_stallFile) {
      const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
      return m_stallBeganNs + 1'000'000 - now;
    }
    return m_standingStill ? kStoodStillNs : 0;
  }
  std::string m_mixed;  // the file between the two halves of the last stalled pwrite
  std::optional<Step> m_scheduled;
  std::vector<Step> m_deferred;
  std::map<std::string, std::vector<Fact>> m_setOutToWrite;  // edits killed saves set out to write
  uid_t m_owner = 0;

  // QVX.
  int m_edits = 0;
  std::map<std::string, Fact> m_pendingFacts, m_saved;
  std::set<std::string> m_named;
  std::set<std::string> m_deletedByUser;
  bool m_inQvxStep = false;
  int m_seams = 0;
  std::map<std::string, int> m_seamsOfName;
  std::string m_seamsPassed;  // in this step of QVX's, for a message
  std::string m_qvxStep;      // its text
  int m_killAt = 0;
  std::string m_killAtName;
  bool m_killAtCopysName = false;
  bool m_downAfterKill = false;

  std::vector<Step> m_steps;  // the run's, where the seams given by number are noted by name
  Outcome m_out;
};

}  // namespace tradefilesim
