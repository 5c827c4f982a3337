// The steps a run is made of, as text ("hold edit/0 save/N") and back: a failing run prints its
// steps in the words a fixed case is written in.
#pragma once

#include <string>
#include <vector>

namespace tradefilesim {

enum class Kind {
  // The platform's.
  Hold,         // opens its file and keeps it open, appending with O_APPEND
  HoldOwn,      // the same without O_APPEND: it writes from its own offset
  LetGo,        // closes the handle it keeps
  HeldAppend,   // appends a line through the handle it keeps (a fresh open when it keeps none)
  FreshAppend,  // appends a line through a fresh open
  SplitAppend,  // appends a line in two writes; the second lands at a seam of QVX's next step
  SplitFresh,   // appends a line in two fresh opens, the file standing still long between them (a
                // read then takes the first part for a whole last line); the second lands at a seam
                // of a later step of QVX's
  RenameOver,   // writes its whole file anew under another name and renames it over the file
  Rewrite,      // writes its whole file anew in place from its own list of lines (a trade QVX
                // deleted there back, one it changed as it was)
  PWriteStall,  // writes its whole file anew with one pwrite of the same length, which stalls
                // halfway: the second half lands at a seam of QVX's next step
  // QVX's.
  Edit,      // the user changes (n % 3 == 0), deletes (1) or adds (2) a trade
  Save,      // File Save
  Tick,      // a tick of the automatic reload
  Quit,      // the window closed, unsaved changes dropped
  Open,      // File Open of the document
  OpenUnread,  // File Open of the document while its trade file cannot be read (n % 3: absent, empty,
               // its head no text); the platform puts the file back as it was once the opening is over
  KillSave,  // File Save, the process killed at a seam
  KillNote,  // File Save, the process killed in the instant a copy beside the file takes its name
  // Neither's.
  Wait,  // the machine busy elsewhere for longer than a read's moments
};

// A moment inside a step of QVX's where a step of the platform's comes, by the seam's name as QVX
// passes it, with "#k" where it is the k-th seam of that name in the step ("read-bytes#2"). Two
// moments are no seam: "start", as the step begins, and "end", once it is over. The random
// interleavings draw seams by number instead: the n-th seam the step passes (after it where it
// passes fewer); a run names the seam each number came to, so that its steps can be written
// down as a fixed case that stays at its moment when QVX gains or loses a seam.
constexpr const char* kStart = "start";
constexpr const char* kEnd = "end";

// A seam names the file it acts on where that is not the trade file: "copy-after-replace" for a
// copy QVX saves beside the trade file, "document-read-bytes" for the document's own file,
// "edited-read-bytes" for the trades the trade editor hands back, "other-..." for any other file.
// A copy written before the trade file's swap then leaves "after-replace" where it was, on the
// trade file; "#k" counts the seams of the whole name ("copy-read-bytes#2").
constexpr const char* kFileRoles[] = {"copy", "document", "edited", "other"};

struct Step {
  explicit Step(Kind k, int number = 0) : kind(k), n(number) {}
  Kind kind;
  // SplitAppend, PWriteStall, KillSave: the number of the seam of QVX's next step where the
  // second half lands or the process is killed; SplitFresh: the same at seam n % 10, n / 10 of
  // QVX's steps later; Edit: the kind of edit (n % 3) and the trade (n / 3); OpenUnread: how the
  // file cannot be read.
  int n = 0;
  // The seam of `n` by its name (SplitFresh keeps its steps later in n / 10).
  std::string seam;
  // Y, N or C for the questions of the step, in turn, the last one repeated (C answers No where
  // there is no Cancel).
  std::string answers;
  // A platform step that comes at this seam of QVX's next step, by number or by name (neither:
  // on its own). One waits at a time: the next such step meanwhile comes on its own.
  int atSeam = 0;
  std::string atSeamName;
  // Its place in the run, where the seam a number came to is noted.
  int index = -1;

  bool atASeam() const { return atSeam > 0 || !atSeamName.empty(); }
};

struct KindName {
  Kind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {Kind::Hold, "hold"},       {Kind::HoldOwn, "hold-own"},   {Kind::LetGo, "let-go"},
    {Kind::HeldAppend, "held-append"}, {Kind::FreshAppend, "fresh-append"}, {Kind::SplitAppend, "split-append"},
    {Kind::SplitFresh, "split-fresh"},
    {Kind::RenameOver, "rename-over"}, {Kind::Rewrite, "rewrite"}, {Kind::PWriteStall, "pwrite-stall"},
    {Kind::Edit, "edit"},       {Kind::Save, "save"},          {Kind::Tick, "tick"},
    {Kind::Quit, "quit"},       {Kind::Open, "open"},          {Kind::OpenUnread, "open-unread"},
    {Kind::KillSave, "kill-save"}, {Kind::KillNote, "kill-note"},
    {Kind::Wait, "wait"},
};

bool isPlatforms(Kind k);

// Whether the step comes to a seam of its own: where a half lands, or where the process is killed.
bool takesSeam(Kind k);

// "hold", "split-append/read-bytes", "@after-replace:fresh-append", "split-fresh/2+read-length#2"
// (two of QVX's steps after the next), "save/YN", "kill-save/before-replace/N", "edit/2"; a seam
// may be given by number ("split-append/3", "@2:fresh-append").
std::string stepText(const Step& s);

std::string stepsText(const std::vector<Step>& steps);

std::vector<Step> parseSteps(const std::string& text);

// Whether a seam's name is one QVX passes, on the trade file or with a file's role before it, or
// "start" or "end" ("#k" left out).
bool knownSeam(const std::string& seam);

}  // namespace tradefilesim
