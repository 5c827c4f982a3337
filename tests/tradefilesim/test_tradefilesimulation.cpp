// A trading platform writes its trade file while QVX reads and saves it. The timing of two
// programs cannot be tested by running them side by side and hoping; here it is simulated: a
// seed draws a list of steps, each the platform's (an append through a handle it keeps, with
// and without O_APPEND, through a fresh open, a line in two writes, a line in two fresh opens
// with the file standing still between them, a rename over the file, a rewrite in place, a
// same-length pwrite that stalls halfway) or QVX's (an edit, a save with the answers to its
// questions, a tick of the automatic reload, quitting, opening, an opening whose read of the file
// fails, a save killed at one of its seams). A step of the platform may also come inside a step of
// QVX, at a seam QVX passes (the hooks of the atomic replace and of every read), and the second
// half of a stalled write lands at such a seam: nothing waits on the clock (a file
// that stands still is told to the reads by running their clock ahead). After every step the
// files are held against what the two programs did:
//  1. every line of the platform's is in its file exactly once, whole, or in a file a message
//     named (or the user deleted it and saved that);
//  2. every saved edit is in some file, and at every opening it is in the trades the document
//     read or in a file a message at that opening named: also an edit a save wrote into the
//     platform's file, over which the platform wrote its own version since;
//  3. no read returned the file partway through a write (a stalled write's halves of two
//     versions, or the first part of a line), no trade is a part of a line alone, and a line
//     completed after a read took its first part for a whole line is one trade, whole, once the
//     document has taken in the file as it then stands (the first part, stood still, is a version
//     of the line until then);
//  4. the platform's file keeps its owner and its second name;
//  5. no save writes over a file the document did not read whole (one that opened without its
//     trades holds nothing of it).
// Worlds the platform runs in: beside QVX; under a second name (a hard link); on a file system
// other machines share; as another user; hidden from QVX by a pid namespace or by /proc mounted
// hidepid=2 (the worlds of other users and namespaces need root, and are skipped without it).
//
// QVX_SIM_SEEDS sets how many seeds each world gets (a few by default, so that the whole run
// takes a few seconds) and QVX_SIM_FROM the first of them (1000); QVX_SIM_SEED=<n> runs that
// seed alone and prints its steps;
// QVX_SIM_STEPS="hold edit/0 save/N" replays a list of steps (in the worlds the filter picks);
// QVX_SIM_KEEP=1 keeps each run's folder in /tmp to look at afterwards. A failing seed prints its
// steps, cut down to a shortest list that still fails, with every seam by the name of the seam it
// came to: that list becomes a row of kCases. Seeds draw seams by number (the n-th seam of a step);
// fixed cases name them ("@after-replace:fresh-append", "kill-save/read-bytes#2"), so that a seam
// QVX gains or loses cannot move a case to another moment, and a case whose seam no longer comes
// fails.
//
// The world (the platform's process, QVX's document and clock, the worlds) and the checkers are in
// tests/tradefilesim/; here are the seeds drawn and the fixed cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tradefilesim/world.h"

using namespace tradefilesim;

namespace {

// ------------------------------------------------------------------------------------------------
// Steps drawn from a seed.

std::vector<Step> drawSteps(std::uint32_t seed, int count) {
  std::mt19937 draw(seed);
  const auto pick = [&](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
  const auto answers = [&] {
    std::string a;
    for (int i = 0; i < 3; ++i) a += "YNC"[pick(i == 0 ? 3 : 2)];
    return a;
  };
  struct Weighted {
    Kind kind;
    int weight;
  };
  const Weighted kinds[] = {
      {Kind::Hold, 3},       {Kind::HoldOwn, 2},     {Kind::LetGo, 3},       {Kind::HeldAppend, 8},
      {Kind::FreshAppend, 5}, {Kind::SplitAppend, 3}, {Kind::SplitFresh, 3}, {Kind::RenameOver, 2},
      {Kind::Rewrite, 2},
      {Kind::PWriteStall, 3}, {Kind::Edit, 10},      {Kind::Save, 8},        {Kind::Tick, 8},
      {Kind::Quit, 2},       {Kind::Open, 4},        {Kind::OpenUnread, 2},  {Kind::KillSave, 3},
      {Kind::KillNote, 1},
  };
  int total = 0;
  for (const Weighted& k : kinds) total += k.weight;
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    int at = pick(total);
    Kind kind = Kind::Tick;
    for (const Weighted& k : kinds) {
      if (at < k.weight) {
        kind = k.kind;
        break;
      }
      at -= k.weight;
    }
    Step s(kind);
    if (kind == Kind::SplitAppend || kind == Kind::PWriteStall) s.n = 1 + pick(5);
    // Often a few steps later: a read of the document's whole file between the parts takes the
    // first for a whole last line, and an edit then makes the reload or the save complete it.
    if (kind == Kind::SplitFresh) s.n = 10 * pick(4) + 1 + pick(9);
    if (kind == Kind::Edit) s.n = pick(60);
    if (kind == Kind::KillSave) s.n = 1 + pick(12);
    if (kind == Kind::OpenUnread) s.n = pick(3);
    if (kind == Kind::Save || kind == Kind::Tick || kind == Kind::KillSave || kind == Kind::KillNote)
      s.answers = answers();
    if (isPlatforms(kind) && kind != Kind::Hold && kind != Kind::HoldOwn && kind != Kind::LetGo && pick(4) == 0)
      s.atSeam = 1 + pick(6);
    steps.push_back(s);
  }
  return steps;
}

// The shortest list of steps found that still gives a violation of the same kind: steps are
// left out, one at a time and in halves, as long as it still fails so.
std::vector<Step> minimise(World world, std::vector<Step> steps, const std::string& kind) {
  const auto stillFails = [&](const std::vector<Step>& candidate) {
    const Outcome out = runSteps(world, candidate);
    return !out.violations.empty() && kindOf(out.violations.front()) == kind;
  };
  for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
    for (std::size_t at = 0; at + chunk <= steps.size();) {
      std::vector<Step> fewer(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
      fewer.insert(fewer.end(), steps.begin() + static_cast<std::ptrdiff_t>(at + chunk), steps.end());
      if (stillFails(fewer))
        steps = std::move(fewer);
      else
        at += chunk;
    }
  }
  return steps;
}

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
bool envSet(const char* name) { return std::getenv(name) != nullptr && std::string(std::getenv(name)) != "0"; }

}  // namespace

// ------------------------------------------------------------------------------------------------
// The sweep: seeds drawn in every world this machine can make.

class RandomInterleavings : public ::testing::TestWithParam<World> {};

TEST_P(RandomInterleavings, KeepEveryLineAndEditAndReadOneVersion) {
  const World world = GetParam();
  if (const std::optional<std::string> why = worldUnavailable(world)) GTEST_SKIP() << *why;
  if (const char* given = std::getenv("QVX_SIM_STEPS")) {
    // A list of steps replayed as given, its whole log shown.
    const Outcome out = runSteps(world, parseSteps(given));
    std::cout << out.log << "by seam names: " << out.steps << "\n";
    EXPECT_TRUE(out.violations.empty()) << out.violations.front();
    return;
  }
  const int seeds = envInt("QVX_SIM_SEEDS", 6);
  const int first = envInt("QVX_SIM_SEED", 0);
  const int from = envInt("QVX_SIM_FROM", 1000);
  for (int i = 0; i < (first > 0 ? 1 : seeds); ++i) {
    const std::uint32_t seed = static_cast<std::uint32_t>(first > 0 ? first : from + i);
    const std::vector<Step> steps = drawSteps(seed, 40);
    const Outcome out = runSteps(world, steps);
    if (first > 0) std::cout << out.log << "by seam names: " << out.steps << "\n";
    if (out.violations.empty()) continue;
    const std::string kind = kindOf(out.violations.front());
    if (kind == "setup") GTEST_SKIP() << worldName(world) << ": " << out.violations.front();
    const std::vector<Step> shortest = envSet("QVX_SIM_NO_MINIMISE") ? steps : minimise(world, steps, kind);
    const Outcome again = runSteps(world, shortest);
    ADD_FAILURE() << worldName(world) << " seed " << seed << ": " << out.violations.front() << "\n  steps: "
                  << stepsText(steps) << "\n  shortest: " << stepsText(shortest)
                  << "\n  as a fixed case: " << again.steps << "\n" << again.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, RandomInterleavings,
                         ::testing::Values(World::Beside, World::SecondName, World::SharedFileSystem,
                                           World::NoExtendedAttributes, World::OtherUser, World::OtherUsersFile,
                                           World::PidNamespace, World::HidePid, World::HidePidOthersFile),
                         [](const ::testing::TestParamInfo<World>& info) {
                           std::string name = worldName(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ------------------------------------------------------------------------------------------------
// Fixed cases: the ones named when the rule was set, and seeds the sweep found, cut short. Each
// must keep every invariant; `fault` says how an earlier build broke it. A case names the seams
// its platform steps come at, never their numbers: the n-th seam of a step moves to another
// moment whenever QVX gains or loses a seam before it (a pause a read makes, a look, a copy).

namespace {

struct Case {
  const char* name;
  World world;
  const char* steps;
  const char* fault;  // the violation an earlier build gave, and why; nullptr where none did
};

const Case kCases[] = {
    // Named with the rule.
    {"a_refused_lease_beside_a_reader_of_qvxs_user", World::OtherUser, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused, the platform of another user is hidden, the reader is seen: counted as alone"},
    {"a_platform_outside_qvxs_pid_namespace", World::PidNamespace, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused and no process shows the file open: counted as alone"},
    {"hidepid_and_a_file_of_qvxs_user", World::HidePid, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused and hidepid hides the platform without a sign: counted as alone"},
    {"hidepid_and_a_file_of_the_platforms_user", World::HidePidOthersFile, "hold edit/0 save/N held-append",
     "owner: no lease for another user's file, hidepid hides the platform without a sign: counted as alone and "
     "replaced, the file now QVX's user's"},
    {"a_copy_beside_is_not_written_again_after_the_document_read_the_file", World::Beside,
     "hold edit/0 save/N tick edit/3 save/N", "edit-lost: the second save writes the re-read trades into the copy"},
    {"a_read_beside_a_stalled_pwrite", World::Beside, "pwrite-stall/pause tick",
     "mixed-read: the halves of the pwrite held still through the read, which took them as one version"},
    {"saved_deletions_are_named_at_the_next_opening", World::Beside, "hold edit/1 save/N quit open",
     "edit-unnamed: the opening speaks only of trades the file lacks, not of trades the copy lacks"},
    {"a_line_in_two_writes_of_a_platform_qvx_cannot_see", World::PidNamespace, "split-append/end tick",
     "partial-line: the reader asks whether a writer holds the file, sees none, and takes the first part as a trade"},
    {"a_hard_link_is_never_broken", World::SecondName, "edit/0 save/Y held-append edit/3 save/Y", nullptr},
    {"a_line_in_the_instant_of_a_killed_swap_is_kept", World::Beside,
     "edit/0 @after-last-look:fresh-append kill-save/copy-after-replace#2 open",
     nullptr},
    {"a_kill_after_the_swap_leaves_the_platforms_lines_named", World::Beside,
     "fresh-append edit/1 kill-save/copy-after-replace open",
     nullptr},
    // The last trade deleted and saved beside the file, which the platform then adds to: only the
    // note of the part the copy was made from tells the deletion from the lines added.
    {"a_deleted_last_trade_beside_a_file_system_without_extended_attributes", World::NoExtendedAttributes,
     "hold edit/22 save/N held-append quit open",
     "edit-unnamed: the copy keeps no note where the file system keeps no extended attributes, and against the file "
     "alone its deletion is a line the platform added"},
    {"a_kill_as_the_copy_takes_its_name", World::Beside, "hold edit/22 kill-note/N held-append open",
     "edit-unnamed: the note was written after the copy took its name, and the kill came between"},
    {"a_kill_as_the_copy_takes_its_name_without_extended_attributes", World::NoExtendedAttributes,
     "hold edit/22 kill-note/N held-append fresh-append open", nullptr},
    // Found by the sweep, cut short.
    {"seed_1057_beside", World::Beside, "hold-own edit/30 save/CNY tick/NYY edit/44 save/CNY",
     "edit-lost: the copy of the first save is written again with the re-read trades, which lack its change"},
    {"seed_1002_second_name", World::SecondName, "edit/4 save/CNY",
     "edit-unnamed: a deletion saved beside a file with a second name is not named at the next opening"},
    {"seed_1081_shared_file_system", World::SharedFileSystem, "edit/43 save/CYY tick/CNN edit/54 save/NYY",
     "edit-lost: the copy of the first save is written again with the re-read trades, which lack its deletion"},
    {"seed_1007_pid_namespace", World::PidNamespace, "edit/44 hold kill-save/end/YYN held-append",
     "line-lost: a save that ends replaces the file the platform holds; its next line goes into the old one"},
    // A lease on another user's file is refused to QVX's user whoever holds it, and hidepid shows
    // no holder: the save is killed only once the trade file's turn is over, at the document's.
    {"seed_1003_hidepid_others_file", World::HidePidOthersFile, "edit/28 kill-save/document-after-last-look/CYY",
     "owner: the refused lease, no holder seen, was counted as alone: the platform's file is replaced by QVX's "
     "user's file"},
    {"seed_1111_hidepid_others_file", World::HidePidOthersFile,
     "hold-own edit/35 kill-save/document-after-replace/CYN held-append",
     "line-lost: the refused lease, no holder seen, was counted as alone: replaced under the platform's handle, its "
     "next line goes into the old file"},
    {"seed_1001_other_user", World::OtherUser, "split-append/end tick/CYN",
     "partial-line: the first part of a line of a writer /proc does not show is read as a trade"},
    {"seed_1133_other_users_file", World::OtherUsersFile, "pwrite-stall/pause open",
     "mixed-read: the opening reads the halves of a stalled pwrite as one version"},
    {"seed_1001_beside", World::Beside, "@read-again:pwrite-stall/pause",
     "mixed-read: a pwrite that begins as the opening looks again is read half done"},
    {"seed_1003_second_name", World::SecondName, "edit/47 save/NYY tick/NYY edit/50 save/YYY",
     "edit-unnamed: a document that reads its second copy beside the file is not told of the first, whose change "
     "is in neither"},
    {"seed_1040_second_name", World::SecondName, "edit/49 save/NYY tick/CYY edit/47 save/YYY pwrite-stall/end",
     "edit-unnamed: a deletion in the first copy beside a file the platform has since written anew is not named"},
    {"seed_1149_beside", World::Beside,
     "edit/10 edit/38 edit/39 save/NNN edit/15 held-append kill-save/document-after-replace/YNN",
     nullptr},
    {"seed_1107_shared_file_system", World::SharedFileSystem, "edit/46 save/NYN",
     "edit-unnamed: the file's last trade deleted and saved beside it, the copy taken at the next opening for the "
     "file before the platform added that trade"},
    {"seed_1005_shared_file_system", World::SharedFileSystem,
     "edit/43 save/CNY tick/YYN edit/8 save/YYY open edit/9 save/YNY",
     "edit-unnamed: a document reading a copy saved beside a copy names only the copies one file up the chain, not "
     "the deletion saved beside the first file"},
    // A line in two writes whose second part lands while the document holds unsaved edits: the
    // line joins them once, whole, and the save writes it once.
    {"a_line_in_two_writes_completed_beside_unsaved_edits", World::Beside,
     "split-append/end tick edit/0 tick/Y save/N tick open", nullptr},
    {"a_line_in_two_writes_completed_inside_a_save", World::Beside,
     "edit/0 split-append/copy-before-replace save/N tick/Y save/N open",
     nullptr},
    {"a_line_in_two_writes_on_a_shared_file_system", World::SharedFileSystem,
     "split-append/end tick edit/0 tick/Y save/Y tick open", nullptr},
    // A line written in two fresh opens, the file standing still between them: a read takes the
    // first part for a whole last line, and what the platform adds later completes that trade
    // beside unsaved edits (joined at a tick of the reload, and at a save, whose replace finds the
    // file changed) rather than joining as a trade of its own.
    {"a_line_in_two_fresh_opens_completed_at_a_reload_tick", World::Beside,
     "split-fresh/end tick edit/0 tick/Y save/N tick open", nullptr},
    {"a_line_in_two_fresh_opens_completed_before_a_save", World::Beside, "split-fresh/end tick edit/0 save/N tick open",
     nullptr},
    // Found by a sweep of a thousand seeds a world.
    {"seed_1392_beside", World::Beside,
     "fresh-append fresh-append @edited-read-bytes:split-fresh/2+end fresh-append held-append edit/27 pwrite-stall/end "
     "split-fresh/3+end held-append pwrite-stall/pause save/NNY",
     "mixed-read: the save takes in appended lines from one look at the file, made while an in-place rewrite was "
     "half done; its first half left the document's lines as they were, so the old second half read as lines added"},
    {"seed_1930_beside", World::Beside,
     "pwrite-stall/pause edit/32 split-fresh/2+end kill-save/end/NNY split-fresh/2+end",
     "fragment: a file that ends inside a line is written over where the user agreed to write over it, and the "
     "platform's second half of the line lands alone in the file written"},
    {"seed_1916_beside", World::Beside,
     "@end:split-append/end tick/CYY split-fresh/2+end tick/CNN pwrite-stall/edited-read-bytes edit/25 save/NYN",
     nullptr},
    // The platform writes its file anew from its own lines just after a save wrote the edits into
    // it: they are in the copy kept of what the save wrote, which the next opening names. The
    // owner of a file the platform renamed over it while a killed save ran is the platform's user.
    {"a_rewrite_just_after_the_save_wrote_the_file", World::Beside, "edit/28 @after-replace:rewrite save/CYY", nullptr},
    {"a_rename_over_just_after_the_save_wrote_the_file", World::Beside, "edit/44 @after-replace:rename-over save/NYY",
     nullptr},
    {"a_rename_over_by_another_user_inside_a_killed_save", World::OtherUser,
     "edit/22 @copy-before-replace:rename-over kill-save/copy-after-last-look/YNY",
     nullptr},
    {"seed_17345_beside", World::Beside,
     "hold-own edit/46 save/CNY held-append @edited-read-again:held-append edit/26 open let-go edit/27 save/CNN",
     "edit-unnamed: a copy beside noted the bytes of the part of the file it was made from; once QVX wrote the "
     "file in its own layout the note matched no more, and the deletion of the file's last trade went unnamed"},
    {"seed_23012_other_user", World::OtherUser,
     "edit/13 save/NNY tick/NNN edit/9 save/NYY edit/1 save/CNY edit/20 save/CYN edit/0 pwrite-stall/pause tick/YYY "
     "edit/4 save/NYN",
     "edit-unnamed: only the five newest copies beside were looked at, and the sixth held the only deletion"},
    // The note of the part a copy was made from keeps its bytes as well as its records: a platform
    // that writes its file anew and then writes the old bytes back over it in place leaves the
    // bytes the same, where QVX could not count the records of the half-rewritten file.
    {"a_copy_made_while_the_platform_rewrites_and_then_writes_the_file_back", World::Beside,
     "edit/22 pwrite-stall/pause save/NYY pwrite-stall/end", nullptr},
    // The line's second part lands once the copy beside has its name and note, as the save goes on
    // to the document: a seam every save of these steps passes, whether or not it first made a copy
    // of what it was to write into the file (a save that reads the part's records wrongly may take
    // them for the document's, and make none).
    {"seed_36379_beside", World::Beside,
     "fresh-append split-fresh/end fresh-append split-append/read-again @read-bytes#2:held-append tick/NNN "
     "split-fresh/2+document-before-replace open edit/40 save/CYN",
     "edit-unnamed: the part a copy was made from ended inside a line the document had read as a trade; read again "
     "from a file of QVX's own just written, the line was taken for one still being written, and the deletion of "
     "its trade went unnamed"},
    {"seed_35706_second_name", World::SecondName,
     "held-append tick/CNN edit/52 save/NNY tick/CYN pwrite-stall/pause edit/8 save/YNY",
     "edit-unnamed: two copies made from the same part, the platform's file written anew since: the part's records, "
     "at the head of the copy the document reads, were looked for in the platform's file alone"},
    {"seed_36029_hidepid", World::HidePid,
     "pwrite-stall/pause edit/46 split-fresh/2+end save/NYY tick/NNN @end:rename-over edit/3 save/YNN "
     "@copy-read-length:pwrite-stall/pause",
     "edit-unnamed: the document reads a copy of a version the platform wrote anew, which holds none of the records "
     "of the part the first copy deleted a trade of: the deletion was taken as held by the file read"},
    // A document that opened without its trades holds nothing of the file: its save goes beside it
    // (the file absent at the opening, empty, or begun with bytes that are no text).
    {"a_copy_read_while_the_file_it_was_copied_from_is_away_names_that_files_other_copies", World::SecondName,
     "edit/32 save/NNN tick/YYY edit/18 save/YYN open-unread/0",
     "edit-unnamed: the first copy's edit went unnamed while the file it was saved beside was away"},
    {"a_document_whose_file_is_emptied_and_written_anew_as_it_opens", World::Beside, "@start:held-append open-unread/1",
     "line-lost: the platform put back its file without the line it appended as the document opened"},
    {"a_document_opened_while_its_file_was_away_saves_beside_it", World::Beside, "open-unread/0 edit/2 save/N",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_while_its_file_was_empty_saves_beside_it", World::Beside, "open-unread/1 edit/2 save/Y",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_while_its_file_began_with_no_text_saves_beside_it", World::Beside,
     "open-unread/2 edit/2 save/N open",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_without_its_trades_and_killed_in_its_save", World::Beside,
     "open-unread/2 edit/2 kill-save/document-before-replace/N",
     "unread-overwrite: the save replaced the file before it was killed"},
    {"a_save_that_meets_appended_trades_puts_the_edits_beside", World::Beside, "edit/1 fresh-append save/N open",
     "changed-overwrite: the save joined the appended trade and wrote the document's list into the file under the "
     "lease"},
    {"a_save_that_meets_a_trade_appended_as_it_writes_puts_the_edits_beside", World::Beside,
     "edit/0 @before-replace:fresh-append save/N open",
     "changed-overwrite: the swap found the line appended, joined it and wrote the file again"},
    {"a_platform_that_regenerates_its_file_after_a_save_under_the_lease", World::Beside,
     "edit/1 save/N rewrite edit/2 save/N open",
     "changed-overwrite: 'No' to reading the file again wrote the edits into the file the platform had written anew"},
    // Edits a save wrote into the platform's file under the lease, over which the platform then
    // writes its own version (its whole file anew from its own list, in place or renamed over it):
    // the opening that finds them undone names the copy kept of what was written.
    {"a_deletion_written_into_the_file_and_undone_by_the_platform", World::Beside, "edit/1 save/N rewrite open",
     "edit-lost: a save written into the file under the lease kept no copy, and the platform's rewrite put the "
     "deleted trade back without a word"},
    {"a_change_written_into_the_file_and_undone_by_a_rename_over", World::Beside, "edit/0 save/N rename-over open",
     "edit-lost: the changed trade stood as before in the file the platform renamed over it, and nothing said so"},
    {"two_saves_written_into_the_file_and_then_undone", World::Beside, "edit/1 save/N edit/3 save/N rewrite open",
     "edit-lost: neither save kept a copy of what it wrote"},
    {"a_save_of_another_session_written_into_the_file_and_undone", World::Beside,
     "edit/2 save/N quit open edit/4 save/N rewrite fresh-append open",
     "edit-lost: the trade added in the first session and the deletion of the second went with the rewrite"},
    {"a_deleted_last_trade_written_into_the_file_and_undone_without_extended_attributes",
     World::NoExtendedAttributes, "edit/22 save/N rewrite held-append open",
     "edit-lost: the deleted last trade came back with the rewrite, and no copy held its deletion"},
    // A save under the lease killed around its swap, the platform then writing its own version:
    // as the save looks last at the file before its swap (the copy of what it writes already named,
    // as made before the swap), and just after the swap.
    {"a_save_killed_as_it_looks_last_before_its_swap_then_a_rewrite", World::Beside,
     "edit/1 wait kill-save/after-last-look rewrite open",
     "edit-unnamed: the copy of what was written took its name after the swap, and a kill between (then seam 5) "
     "left the deletion in the file alone, which the platform's rewrite undid without a word"},
    {"a_save_killed_just_after_its_swap_then_a_rewrite", World::Beside, "edit/1 wait kill-save/after-replace rewrite open",
     nullptr},
    {"a_save_killed_just_after_its_swap_then_a_rewrite_without_extended_attributes", World::NoExtendedAttributes,
     "edit/1 wait kill-save/after-replace rewrite open", nullptr},
    // A busy machine: the steps take longer than a read's moments. The stall is still under way.
    {"a_read_a_while_after_a_stalled_pwrite_began", World::Beside, "pwrite-stall/pause wait tick",
     "mixed-read: the simulation judged the stall's change time by the machine's clock, so that on a busy machine "
     "the stall looked like a finished write"},
};

// Named with the rule but not held here as steps: a leftover whose rename to a back-up name fails
// (no seam makes a rename fail); a killed save offered as a copy to go on from, and a chain of
// copies on a file system QVX cannot watch (what the messages say, not where records are); a
// large file that cannot be opened beside a busy platform (a platform appending at every read).

void PrintTo(const Case& c, std::ostream* os) { *os << worldName(c.world) << ": " << c.steps; }

class FixedCases : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(FixedCases, KeepEveryInvariant) {
  const Case& c = GetParam();
  if (const std::optional<std::string> why = worldUnavailable(c.world)) GTEST_SKIP() << *why;
  const Outcome out = runSteps(c.world, parseSteps(c.steps));
  if (!out.violations.empty() && kindOf(out.violations.front()) == "setup")
    GTEST_SKIP() << worldName(c.world) << ": " << out.violations.front();
  EXPECT_TRUE(out.violations.empty()) << c.steps << "\n(once: " << (c.fault ? c.fault : "none") << ")\n" << out.log;
}

INSTANTIATE_TEST_SUITE_P(Named, FixedCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------------
// Seams by name.

namespace {

// What a run's log says of its seams: each seam the steps passed, and what the steps did ([saved],
// [landed], ...), without the steps' own words or the messages.
std::string seamsOf(const std::string& log) {
  std::string seams;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    ", 0) == 0) continue;
    for (std::size_t at = line.find_first_of("<["); at != std::string::npos; at = line.find_first_of("<[", at)) {
      const std::size_t end = line.find(line[at] == '<' ? '>' : ']', at);
      if (end == std::string::npos) break;
      seams += line.substr(at, std::min(end, line.find(':', at)) - at) + ' ';
      at = end + 1;
    }
    seams += '\n';
  }
  return seams;
}

}  // namespace

TEST(SeamsByName, ReadAndWrittenBack) {
  const struct {
    const char* given;
    const char* written;
  } rows[] = {
      {"@read-bytes#2:fresh-append", "@read-bytes#2:fresh-append"},
      {"@read-bytes#1:fresh-append", "@read-bytes:fresh-append"},
      {"split-fresh/2+read-length#3", "split-fresh/2+read-length#3"},
      {"split-fresh/pause", "split-fresh/pause"},
      {"kill-save/after-replace#2/NY", "kill-save/after-replace#2/NY"},
      {"@start:held-append split-append/end", "@start:held-append split-append/end"},
      {"@4:pwrite-stall/2 split-fresh/23 kill-save/5/N", "@4:pwrite-stall/2 split-fresh/23 kill-save/5/N"},
      {"@copy-after-replace#1:rename-over kill-save/document-before-replace/N",
       "@copy-after-replace:rename-over kill-save/document-before-replace/N"},
      {"split-fresh/2+copy-read-bytes#2", "split-fresh/2+copy-read-bytes#2"},
  };
  for (const auto& row : rows) EXPECT_EQ(stepsText(parseSteps(row.given)), row.written) << row.given;
}

// A case aimed at a seam its step never passes, or passes only after the step came elsewhere,
// fails and says which seams the step did pass.
TEST(SeamsByName, ACaseWhoseSeamDoesNotComeFails) {
  const struct {
    const char* steps;
    const char* seam;
  } rows[] = {
      {"edit/0 @after-replace#9:fresh-append save/N", "after-replace#9"},
      {"split-append/before-replace tick", "before-replace"},
      {"kill-save/after-replace/N", "after-replace"},  // nothing to save: no save runs
      {"edit/0 kill-save/after-replace#9/N", "after-replace#9"},
      {"@read-bytes:held-append open-unread/1", "read-bytes"},  // comes before the file is made unreadable
      // The copy the save writes beside the file before its swap has seams of its own names.
      {"edit/0 @after-replace#2:fresh-append save/N", "after-replace#2"},
  };
  for (const auto& row : rows) {
    const Outcome out = runSteps(World::Beside, parseSteps(row.steps));
    ASSERT_FALSE(out.violations.empty()) << row.steps << "\n" << out.log;
    EXPECT_EQ(kindOf(out.violations.front()), "seam") << out.violations.front();
    EXPECT_NE(out.violations.front().find(std::string("the seam ") + row.seam + " "), std::string::npos)
        << out.violations.front();
  }
}

// A seam names the file it acts on where that is not the trade file, so that a step aimed at the
// trade file's seam comes there whatever QVX writes or reads before it in the step.
TEST(SeamsByName, TheFileASeamActsOnIsInItsName) {
  const struct {
    const char* steps;
    const char* seam;  // in the log: the seam and the file (its start) the platform's step came at
  } rows[] = {
      {"edit/0 @after-replace:fresh-append save/N", "<after-replace trades.csv"},
      {"edit/0 @copy-after-replace:fresh-append save/N", "<copy-after-replace trades_"},
      {"edit/0 @document-after-replace:fresh-append save/N", "<document-after-replace system.qvx"},
      {"@edited-read-bytes:fresh-append edit/0", "<edited-read-bytes edited.txt.part"},
  };
  for (const auto& row : rows) {
    const Outcome out = runSteps(World::Beside, parseSteps(row.steps));
    EXPECT_TRUE(out.violations.empty()) << row.steps << "\n" << out.log;
    const std::size_t at = out.log.find(row.seam);
    ASSERT_NE(at, std::string::npos) << row.steps << "\n" << out.log;
    EXPECT_NE(out.log.substr(at, out.log.find('>', at) - at).find(": @"), std::string::npos)
        << row.steps << "\n" << out.log;
  }
}

// A run whose seams are given by number names the seam each number came to, and those names, run
// again, give the same run. (The file stands still before each of QVX's steps: a read pauses
// before it looks again at a file changed moments before, which on a busy machine may come or not.)
TEST(SeamsByName, NumberedStepsRunAgainByTheNamesTheyCameTo) {
  const std::vector<Step> numbered =
      parseSteps("edit/0 wait split-append/2 wait tick wait edit/1 wait @2:fresh-append save/N wait edit/2 wait "
                 "@1:held-append kill-save/5/N wait");
  const Outcome first = runSteps(World::Beside, numbered);
  ASSERT_TRUE(first.violations.empty()) << first.violations.front() << "\n" << first.log;
  const std::vector<Step> named = parseSteps(first.steps);
  for (const Step& s : named) EXPECT_FALSE(s.atSeam > 0 || (takesSeam(s.kind) && s.seam.empty())) << first.steps;
  const Outcome again = runSteps(World::Beside, named);
  EXPECT_TRUE(again.violations.empty()) << again.violations.front() << "\n" << again.log;
  EXPECT_EQ(again.steps, first.steps);
  EXPECT_EQ(seamsOf(again.log), seamsOf(first.log)) << first.log << "\n" << again.log;
}
