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
  SplitAppend,  // appends a line in two writes; the second lands at seam `n` of QVX's next step
  SplitFresh,   // appends a line in two fresh opens, the file standing still long between them (a
                // read then takes the first part for a whole last line); the second lands at seam
                // `n % 10` of the QVX step `n / 10` steps after the next one
  RenameOver,   // writes its whole file anew under another name and renames it over the file
  Rewrite,      // writes its whole file anew in place from its own list of lines (a trade QVX
                // deleted there back, one it changed as it was)
  PWriteStall,  // writes its whole file anew with one pwrite of the same length, which stalls
                // halfway: the second half lands at seam `n` of QVX's next step
  // QVX's.
  Edit,      // the user changes (n % 3 == 0), deletes (1) or adds (2) a trade
  Save,      // File Save
  Tick,      // a tick of the automatic reload
  Quit,      // the window closed, unsaved changes dropped
  Open,      // File Open of the document
  OpenUnread,  // File Open of the document while its trade file cannot be read (n % 3: absent, empty,
               // its head no text); the platform puts the file back as it was once the opening is over
  KillSave,  // File Save, the process killed at its n-th seam
  KillNote,  // File Save, the process killed in the instant a copy beside the file takes its name
  // Neither's.
  Wait,  // the machine busy elsewhere for longer than a read's moments
};

struct Step {
  explicit Step(Kind k, int number = 0) : kind(k), n(number) {}
  Kind kind;
  // SplitAppend, PWriteStall: the seam of QVX's next step where the second half lands (after the
  // step when it passes fewer); SplitFresh: the same at seam n % 10, n / 10 of QVX's steps later;
  // Edit: the kind of edit (n % 3) and the trade (n / 3); KillSave: the seam where the process is
  // killed.
  int n = 0;
  // Y, N or C for the questions of the step, in turn, the last one repeated (C answers No where
  // there is no Cancel).
  std::string answers;
  // A platform step that comes at this seam of QVX's next step (0: on its own). One waits at a
  // time: the next such step meanwhile comes on its own.
  int atSeam = 0;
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

// "hold", "split-append/3", "@2:fresh-append", "save/YN", "kill-save/4/N", "edit/2".
std::string stepText(const Step& s);

std::string stepsText(const std::vector<Step>& steps);

std::vector<Step> parseSteps(const std::string& text);

}  // namespace tradefilesim
