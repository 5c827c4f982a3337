#include "tradefilesim/simulation.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/oledate.h"
#include "platform/random.h"

namespace tradefilesim {

namespace fs = std::filesystem;

void Simulation::makeFiles(uid_t owner) {
  for (int i = 0; i < 8; ++i) m_ids.push_back(m_nextId++);
  std::ofstream(m_file, std::ios::binary) << content(m_letter);
  if (m_world == World::SecondName) ::link(m_file.c_str(), m_platformName.c_str());
  if (owner != 0) {
    [[maybe_unused]] const int changed = ::chown(m_file.c_str(), owner, owner);
  }
  ::chmod(m_file.c_str(), 0666);
  struct stat st {};
  ::stat(m_file.c_str(), &st);
  m_owner = st.st_uid;
}

Outcome Simulation::run(const std::vector<Step>& steps) {
  platform::ScopedUi scope(m_ui);
  platform::threadRandom().seed(4711);
  platform::setLocalClock([] { return platform::OleDate::fromCivil(2026, 12, 17, 10, 0, 0).value(); });
  qvxapi::OnSeams([this](const char* seam, const std::string& file) { atSeam(seam, file); },
                  [this] { return clockAheadNs(); });
  m_doc.emplace();
  m_ui.shown.clear();
  if (!qvxapi::CreateDocument(*m_doc, m_file, m_layout, m_document)) violation("setup: the document was not made");
  noteMessages();
  m_steps = steps;
  for (std::size_t i = 0; i < m_steps.size(); ++i) m_steps[i].index = static_cast<int>(i);
  for (std::size_t i = 0; i < m_steps.size() && m_out.violations.empty(); ++i) {
    m_out.log += stepText(steps[i]);
    perform(m_steps[i]);
    m_out.log += "\n";
    check();
  }
  if (m_out.violations.empty()) {
    // At the end the platform lets go, and the document opens once more.
    m_out.log += "end:";
    land();
    release(false);
    if (m_doc) {
      qvxapi::CloseDocument(*m_doc);
      m_doc.reset();
    }
    perform(Step(Kind::Open));
    m_out.log += "\n";
    check();
  }
  qvxapi::OnSeams({});
  platform::setLocalClock({});
  m_out.steps = namedSteps();
  return m_out;
}

std::string Simulation::namedSteps() const {
  std::vector<Step> named = m_steps;
  for (Step& s : named) {
    if (s.atSeam > 0 && s.atSeamName.empty()) s.atSeamName = kEnd;
    if (takesSeam(s.kind) && s.seam.empty()) s.seam = kEnd;
  }
  return stepsText(named);
}

void Simulation::cameAt(int index, bool own, const std::string& label) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_steps.size()) return;
  Step& s = m_steps[static_cast<std::size_t>(index)];
  std::string& seam = own ? s.seam : s.atSeamName;
  if (seam.empty()) {
    seam = label;
    return;
  }
  if (seam == label) return;
  const std::string passed = m_seamsPassed.empty() ? " none" : m_seamsPassed;
  violation("seam: " + stepText(s) + " is aimed at the seam " + seam + " of " + m_qvxStep + ", which " +
            (label == kEnd ? std::string("never came") : "came at " + label + " instead") +
            " (the seams it passed:" + passed + "): the case no longer tests the moment it names");
}

bool Simulation::isCopyBeside(const std::string& path) const {
  const std::string name = fs::path(path).filename().string();
  return sameFile(fs::path(path).parent_path().string(), m_folder) && name.rfind("trades_", 0) == 0 &&
         fs::path(name).extension() == ".csv" && name.find(".unfinished.") == std::string::npos;
}

std::set<std::string> Simulation::copiesBeside() const {
  std::set<std::string> copies;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(m_folder, ec))
    if (isCopyBeside(e.path().string())) copies.insert(e.path().string());
  return copies;
}

std::string Simulation::roleOf(const std::string& file) const {
  if (file.empty() || sameFile(file, m_file)) return {};
  if (sameFile(file, m_document)) return "document";
  if (isCopyBeside(file)) return "copy";
  if (sameFile(file, m_scratch)) return "edited";
  return "other";
}

void Simulation::atSeam(const char* seam, const std::string& file) {
  if (!m_inQvxStep) return;
  ++m_seams;
  const std::string role = roleOf(file);
  const std::string name = role.empty() ? std::string(seam) : role + '-' + seam;
  const int ofName = ++m_seamsOfName[name];
  const std::string label = ofName > 1 ? name + ("#" + std::to_string(ofName)) : name;
  // The log shows the file too: which read or replace of the step it is.
  const std::string shown = file.empty() ? label : label + " " + fs::path(file).filename().string();
  m_seamsPassed += " <" + shown + ">";
  if (m_ui.forward >= 0) m_ui.send('S', label + '\n' + shown);
  const bool replaced = std::string_view(seam) == "after-replace";
  if (replaced && sameFile(file, m_file)) {
    m_replacedPlatformsFile = true;
    if (m_ui.forward >= 0) m_ui.send('W', "");
  }
  const bool scheduledHere = m_scheduled && isSeam(m_scheduled->atSeam, m_scheduled->atSeamName, label);
  m_out.log += " <" + shown + (scheduledHere ? ": " + stepText(*m_scheduled) : std::string()) + ">";
  if (scheduledHere) {
    const Step s = *m_scheduled;
    m_scheduled.reset();
    cameAt(s.index, false, label);
    // A killed save's process tells whether the step went through or waits for the lease,
    // which is let go with the process: the step then comes after the save, as it would.
    const std::size_t waitingBefore = m_deferred.size();
    changing([&] { platformStep(s, true); });
    if (m_ui.forward >= 0)
      m_ui.send('A', m_deferred.size() > waitingBefore ? "waits" : "");
  }
  // One write of the platform's is under way for less than the pause a read makes before it
  // looks again at a file changed just before the read: its second half lands by then.
  // Such a write lands at "pause" whichever pause of the step it is: whether a read makes one
  // depends on how long ago the file changed, which a busy machine moves.
  const bool pause = std::string_view(seam) == "pause" && m_pending && m_pending->kind == PendingKind::PWrite;
  const bool itsSeam = m_pending && !m_pending->arrived && isSeam(m_pending->atSeam, m_pending->seam, label);
  if (m_pending && m_pending->stepsLeft == 0 && (itsSeam || pause)) {
    if (!m_pending->arrived) cameAt(m_pending->index, true, itsSeam ? label : std::string(seam));
    m_pending->arrived = true;
    bool landed = false;
    changing([&] { landed = land(); });
    if (m_ui.forward >= 0) m_ui.send('L', landed ? "" : "waits");
  }
  if (isSeam(m_killAt, m_killAtName, label) || (m_killAtCopysName && replaced && isCopyBeside(file))) {
    // Killed as the system kills a process: no handler runs, nothing is flushed.
    ::kill(::getpid(), SIGKILL);
  }
}

void Simulation::perform(const Step& s) {
  if (s.kind == Kind::Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  if (isPlatforms(s.kind)) {
    if (s.atASeam() && !m_scheduled) {
      m_scheduled = s;
      return;
    }
    if (s.atASeam() && !s.atSeamName.empty())
      violation("seam: " + stepText(s) + " is aimed at a seam of QVX's next step, for which " +
                stepText(*m_scheduled) + " waits already");
    // A number came to no seam: the step comes on its own.
    if (s.atASeam() && s.index >= 0) m_steps[static_cast<std::size_t>(s.index)].atSeam = 0;
    platformStep(s, true);
    return;
  }
  m_ui.answers = s.answers;
  m_ui.asked = 0;
  m_replacedPlatformsFile = false;
  // Whether the document holds the platform's file as the step begins: a save of a document
  // that holds none of its lines has nothing to write over it with.
  m_heldNothingOfFile = m_doc && heldNothingOfPlatformsFile();
  m_changedSinceRead = m_doc && changedSinceRead();
  m_ui.shown.clear();
  m_ui.questions.clear();
  m_seams = 0;
  m_seamsOfName.clear();
  m_seamsPassed.clear();
  m_qvxStep = stepText(s);
  comeAtStart(false);
  m_inQvxStep = true;
  qvxStep(s);
  m_inQvxStep = false;
  // What was to come inside the step and did not comes after it.
  if (m_scheduled) {
    const Step later = *m_scheduled;
    m_scheduled.reset();
    cameAt(later.index, false, kEnd);
    platformStep(later, true);
  }
  if (m_pending && m_pending->stepsLeft > 0) {
    --m_pending->stepsLeft;
  } else {
    if (m_pending && !m_pending->arrived) cameAt(m_pending->index, true, kEnd);
    land();
  }
  const std::vector<Step> waiting = std::move(m_deferred);
  m_deferred.clear();
  for (Step w : waiting) {
    w.atSeam = 0;
    w.atSeamName.clear();
    platformStep(w, true);
  }
  noteMessages();
}

void Simulation::comeAtStart(bool all) {
  if (m_scheduled && (all || m_scheduled->atSeamName == kStart)) {
    const Step now = *m_scheduled;
    m_scheduled.reset();
    m_out.log += " <" + std::string(kStart) + ": " + stepText(now) + ">";
    cameAt(now.index, false, kStart);
    platformStep(now, true);
  }
  if (m_pending && m_pending->stepsLeft == 0 && !m_pending->arrived && (all || m_pending->seam == kStart)) {
    m_out.log += " <" + std::string(kStart) + ">";
    cameAt(m_pending->index, true, kStart);
    land();
  }
}

void Simulation::qvxStep(const Step& s) {
  switch (s.kind) {
    case Kind::Edit:
      if (m_doc) edit(s.n);
      return;
    case Kind::Save:
      if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty())) save();
      return;
    case Kind::Tick:
      if (!m_doc) return;
      qvxapi::ReloadTick(*m_doc);
      checkRead("tick");
      dropUnsavedOnRereadAnswer();
      return;
    case Kind::Quit:
      if (!m_doc) return;
      qvxapi::CloseDocument(*m_doc);
      m_doc.reset();
      m_pendingFacts.clear();
      return;
    case Kind::Open: open(); return;
    case Kind::OpenUnread: openUnread(s.n % 3); return;
    case Kind::KillSave:
      if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty()))
        killedSave(s);
      else
        cameAt(s.index, true, kEnd);
      return;
    case Kind::KillNote:
      if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty())) killedSave(s, true);
      return;
    default: return;
  }
}

void Simulation::open(bool readFails) {
  if (m_doc) {
    qvxapi::CloseDocument(*m_doc);
    m_pendingFacts.clear();
  }
  m_doc.emplace();
  // What closing the window showed is no message of the opening.
  const std::size_t shownBefore = m_ui.shown.size(), askedBefore = m_ui.questions.size();
  if (!qvxapi::OpenDocument(*m_doc, m_document)) {
    violation("open: the document did not open");
    m_doc.reset();
    return;
  }
  checkRead("open");
  // Every saved edit is in the trades read, or a message of this opening names where. An
  // opening that read no file says so, and holds nothing to compare.
  const std::vector<qvxapi::TradeLine> trades = qvxapi::Trades(*m_doc);
  if (readFails && trades.empty()) return;
  std::vector<FileLine> read;
  for (const qvxapi::TradeLine& t : trades) read.push_back(FileLine{keyOf(t.symbol), t.symbol[0], t.profitLoss, true});
  for (auto& [key, f] : m_saved) {
    if (f.voided || heldOrSuperseded(read, f)) continue;
    bool named = false;
    const std::vector<std::string> opening(m_ui.shown.begin() + static_cast<std::ptrdiff_t>(shownBefore),
                                           m_ui.shown.end());
    for (const std::string& file : namedIn(opening)) named = named || holds(linesOf(readFile(file)), f);
    if (!named)
      violation("edit-unnamed: the saved edit " + factText(f) + " is not in the trades read from " +
                qvxapi::ReadsFrom(*m_doc) + ", and no message of the opening names where it is");
    // Asked which file to go on from, the user has chosen: later openings need not name it again.
    const std::vector<std::string> asked(m_ui.questions.begin() + static_cast<std::ptrdiff_t>(askedBefore),
                                         m_ui.questions.end());
    for (const std::string& file : namedIn(asked))
      if (holds(linesOf(readFile(file)), f)) f.voided = true;
  }
}

void Simulation::openUnread(int how) {
  // The window open until now is closed first: closing it may write the file.
  if (m_doc) {
    qvxapi::CloseDocument(*m_doc);
    m_doc.reset();
    m_pendingFacts.clear();
  }
  // The platform's write under way, and the one due inside this step, are done first: it puts
  // back the file it had, so nothing of its own may come while the file is away.
  comeAtStart(true);
  land();
  const std::string bytes = readFile(m_file);
  const std::string away = m_folder + "/away.csv";
  const auto rewrite = [&](const std::string& with) {
    return m_platform.ask(PlatformProcess::Rewrite, 0, 0, 0, m_platformName, with) == PlatformProcess::Done;
  };
  bool mangled = false;
  if (how == 0) mangled = ::rename(m_file.c_str(), away.c_str()) == 0;
  if (how == 1) mangled = rewrite("");
  if (how == 2) mangled = rewrite(std::string(300, '\0') + "\r\n" + bytes);
  if (!mangled) {
    m_out.log += " [the file could not be made unreadable]";
    return;
  }
  open(true);
  const bool back = how == 0 ? ::rename(away.c_str(), m_file.c_str()) == 0 : rewrite(bytes);
  if (!back) violation("platform: the platform could not put its file back");
}

void Simulation::edit(int n) {
  std::vector<qvxapi::TradeLine> trades = qvxapi::Trades(*m_doc);
  const int kind = n % 3;
  const int e = ++m_edits;
  Fact f;
  // The trades are set through a file of them, which holds one at least: the last trade is
  // not deleted.
  if (kind == 2 || trades.empty() || (kind == 1 && trades.size() == 1)) {
    const std::string symbol = "E" + std::to_string(e);
    trades.push_back({symbol, static_cast<double>(-e)});
    f = Fact{keyOf(symbol), false, static_cast<double>(-e), {}, false};
  } else {
    const std::size_t at = static_cast<std::size_t>(n / 3) % trades.size();
    f.key = keyOf(trades[at].symbol);
    if (kind == 0) {
      trades[at].profitLoss = -e;
      f.value = -e;
    } else {
      trades.erase(trades.begin() + static_cast<std::ptrdiff_t>(at));
      f.deleted = true;
    }
  }
  if (f.key.empty()) return;
  if (!qvxapi::SetTrades(*m_doc, trades, m_scratch)) return violation("edit: the edit could not be made");
  m_pendingFacts[f.key] = f;
  m_out.log += " (" + factText(f) + ")";
}

void Simulation::noteDeletionsSaved() {
  for (const auto& [key, f] : m_pendingFacts)
    if (f.deleted) m_deletedByUser.insert(key);
}

void Simulation::save() {
  noteDeletionsSaved();
  const std::set<std::string> copiesBefore = copiesBeside();
  const bool saved = qvxapi::SaveDocument(*m_doc, m_document);
  checkWroteOnlyWhatItRead();
  checkRead("save");
  dropUnsavedOnRereadAnswer();
  m_out.log += saved ? " [saved]" : " [not saved]";
  if (saved) settleFacts(m_ui.shown, copiesBefore);
}

void Simulation::killedSave(const Step& step, bool atCopysName) {
  noteDeletionsSaved();
  const std::set<std::string> copiesBefore = copiesBeside();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return violation("kill: no pipe for the killed save");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    m_ui.forward = pipeFds[1];
    m_killAt = atCopysName ? 0 : step.n;
    m_killAtName = atCopysName ? std::string() : step.seam;
    m_killAtCopysName = atCopysName;
    if (m_killAtName == kStart) ::kill(::getpid(), SIGKILL);
    const bool saved = qvxapi::SaveDocument(*m_doc, m_document);
    m_ui.send('R', saved ? "1" : "0");
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  bool saved = false, ended = false;
  // The seam the process last passed, and whether its mark is still to be logged.
  std::string seam = kStart, shown;
  bool unlogged = false;
  const auto logSeam = [&](const std::string& step) {
    if (unlogged) m_out.log += " <" + shown + (step.empty() ? "" : ": " + step) + ">";
    unlogged = false;
  };
  for (;;) {
    char tag = 0;
    std::uint32_t length = 0;
    if (::read(pipeFds[0], &tag, 1) != 1 || ::read(pipeFds[0], &length, sizeof length) != sizeof length) break;
    std::string text(length, '\0');
    for (std::size_t got = 0; got < length;) {
      const ssize_t r = ::read(pipeFds[0], text.data() + got, length - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (tag == 'M') m_ui.shown.push_back(text);
    if (tag == 'S') {
      logSeam({});
      seam = text.substr(0, text.find('\n'));
      shown = text.substr(text.find('\n') + 1);
      unlogged = true;
      m_seamsPassed += " <" + shown + ">";
    }
    if (tag == 'A' && m_scheduled) {
      const Step s = *m_scheduled;
      m_scheduled.reset();
      logSeam(stepText(s));
      cameAt(s.index, false, seam);
      if (text == "waits") {
        defer(s);
      } else {
        platformStep(s, false);
      }
    }
    if (tag == 'W') m_replacedPlatformsFile = true;
    if (tag == 'L') {
      logSeam({});
      if (m_pending && !m_pending->arrived) cameAt(m_pending->index, true, seam);
      if (m_pending) m_pending->arrived = true;
      if (text != "waits") land(false);
    }
    if (tag == 'R') {
      ended = true;
      saved = text == "1";
    }
  }
  logSeam({});
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!atCopysName) cameAt(step.index, true, ended ? std::string(kEnd) : seam);
  checkWroteOnlyWhatItRead();
  m_out.log += ended ? (saved ? " [saved, then quit]" : " [not saved, quit]") : " [killed]";
  if (saved) settleFacts(m_ui.shown, copiesBefore);
  m_doc.reset();
  // A killed save may have written the trade file before it was stopped: a later edit of a
  // trade found there supersedes the one saved before.
  for (const auto& [key, f] : m_pendingFacts) m_setOutToWrite[key].push_back(f);
  // Edits a killed save swapped into the platform's file are saved there, where the platform may
  // write its own version over them.
  if (!ended && m_replacedPlatformsFile) {
    const std::vector<FileLine> inFile = linesOf(readFile(m_file));
    for (auto& [key, f] : m_pendingFacts)
      if (holds(inFile, f)) {
        f.home = m_file;
        m_saved[key] = f;
      }
  }
  // A copy beside the file that the killed save made holds its edits: saved there, whether or not
  // the save lived to say so, and to be named at every opening as any copy beside is. Not so the
  // copy of a write the save never swapped in: that write is undone.
  if (!ended)
    for (const std::string& copy : copiesBeside())
      if (copiesBefore.count(copy) == 0 && (m_replacedPlatformsFile || !qvxapi::CopyMadeBeforeItsSwap(copy)))
        for (auto& [key, f] : m_pendingFacts)
          if (holds(linesOf(readFile(copy)), f)) {
            f.home = copy;
            m_saved[key] = f;
          }
  m_pendingFacts.clear();
  m_downAfterKill = !ended;
}

void Simulation::settleFacts(const std::vector<std::string>& messages, const std::set<std::string>& copiesBefore) {
  const std::string reads = m_doc ? qvxapi::ReadsFrom(*m_doc) : m_lastReadsFrom;
  const std::vector<FileLine> inReads = linesOf(readFile(reads));
  std::vector<std::string> places = namedIn(messages);
  for (const std::string& copy : copiesBeside())
    if (copiesBefore.count(copy) == 0) places.push_back(copy);
  for (auto& [key, f] : m_pendingFacts) {
    f.home.clear();
    if (holds(inReads, f)) f.home = reads;
    for (const std::string& file : places)
      if (f.home.empty() && holds(linesOf(readFile(file)), f)) f.home = file;
    if (f.home.empty())
      violation("edit-lost: the saved edit " + factText(f) + " is neither in " + reads +
                " nor in a file the save's messages name or it made beside the file");
    m_saved[key] = f;
  }
  m_pendingFacts.clear();
}

void Simulation::dropUnsavedOnRereadAnswer() {
  if (m_ui.asked != 0 && answeredReread()) m_pendingFacts.clear();
}

}  // namespace tradefilesim
