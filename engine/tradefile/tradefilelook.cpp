// Looking at a trade file another program may write, and what QVX tells the user of a look:
// members of TradeFile (engine/tradefile/tradefile.h) and the texts made from its looks.
#include "engine/tradefile/tradefile.h"
#include "engine/tradefile/tradefileparts.h"

#include <filesystem>
#include <string>

#include "platform/filewriters.h"

namespace fs = std::filesystem;

namespace tradefileparts {

// Turns the platform's lease answer into the access a save decides by. ChangedSinceRead, LineOpen
// and NotRead never come from here: they tell of the file's content or of the document, which no
// lease knows.
TradeFileAccess accessFor(platform::LeaseAnswer answer) {
  switch (answer) {
    // A path without a file shares the result of a granted lease: there is no file that another
    // program could have open.
    case platform::LeaseAnswer::Granted:
    case platform::LeaseAnswer::NoFile: return TradeFileAccess::Alone;
    case platform::LeaseAnswer::OpenElsewhere: return TradeFileAccess::OpenElsewhere;
    case platform::LeaseAnswer::SecondName: return TradeFileAccess::SecondName;
    case platform::LeaseAnswer::NotOwner: return TradeFileAccess::OtherUser;
    case platform::LeaseAnswer::NoLeases: return TradeFileAccess::NoLeases;
    case platform::LeaseAnswer::Unwatched: return TradeFileAccess::Unwatched;
  }
  // Reached only by a value outside the cases above. It counts as a refusal, so that an unknown
  // answer is not taken for Alone.
  return TradeFileAccess::OpenElsewhere;
}

// A holder is looked for only where the access says that another program or another user may have
// the file open. For the other accesses `holder` keeps its defaults, and the texts made from the
// look name no process.
TradeFileLook refusedLook(const std::string& path, TradeFileAccess access) {
  TradeFileLook look;
  look.access = access;
  if (access == TradeFileAccess::OpenElsewhere || access == TradeFileAccess::OtherUser)
    look.holder = platform::nameFileHolder(path);
  return look;
}

std::string joinedText(const std::string& path, int joined) {
  // No joined trades give an empty text, so a caller can put the result in front of its message
  // without asking first; the space after it is the caller's to add.
  if (joined <= 0) return {};
  // One flag keeps both sentences in step: 1 gives "1 trade was added" and "It joined", 3 gives "3
  // trades were added" and "They joined".
  const bool one = joined == 1;
  return std::to_string(joined) + (one ? " trade was" : " trades were") + " added to " + path +
         " by another program since QVX read it. " + (one ? "It joined" : "They joined") + " the document's trades.";
}

}  // namespace tradefileparts

using tradefileparts::accessFor;
using tradefileparts::joinedText;
using tradefileparts::refusedLook;

// With no path to search by, the look carries the access alone and its holder stays at the
// defaults.
TradeFileLook TradeFile::LookFor(platform::LeaseAnswer answer) { return TradeFileLook{accessFor(answer), {}}; }

// Asks for the lease once and searches for a holder only after a refusal, and only if `nameHolder`
// asks for it. A caller that needs just the access passes false and is spared the search.
TradeFileLook TradeFile::Look(const std::string& path, bool nameHolder) {
  const TradeFileAccess access = accessFor(platform::askWriteLease(path));
  if (access == TradeFileAccess::Alone || !nameHolder) return TradeFileLook{access, {}};
  return refusedLook(path, access);
}

// Gives the predicate of a sentence: the caller puts the path before it and goes on after it, so
// each text starts with a verb and ends without a full stop.
std::string NotWrittenReasonText(const TradeFileLook& look) {
  // A holder QVX saw is named as one it saw: the program that refused the lease may be another
  // one, hidden from QVX.
  // A holder seen only reading (a `tail -f`) is named as such: it writes nothing, and what refused
  // the lease may be a writer QVX cannot see.
  const platform::FileWriter& h = look.holder;
  // Filled only for a holder that reads and does not write. Name "tail" and pid 41 give " (QVX
  // sees tail, process 41, holding it open to read it, not to write it)"; without a name the text
  // starts at "process 41". The leading space lets it be appended directly.
  const std::string seen = h.held && !h.writes ? " (QVX sees " + (h.name.empty() ? std::string() : h.name + ", ") +
                                                     "process " + std::to_string(h.pid) +
                                                     ", holding it open to read it, not to write it)"
                                               : std::string();
  switch (look.access) {
    case TradeFileAccess::OpenElsewhere:
      // Writing is asked before `held`, since a holder seen writing explains the refusal by itself
      // and needs no hint at an unseen program.
      if (h.writes) return "is " + platform::heldForWritingText(h);
      return h.held ? "is open in another program" + seen + ", and a program QVX cannot see may be writing it"
                    : "is open in another program, which may be writing it";
    case TradeFileAccess::SecondName:
      return "has another name (a hard link), under which another program may be writing it";
    case TradeFileAccess::OtherUser:
      return h.writes ? "belongs to another user and is " + platform::heldForWritingText(h)
                      : "belongs to another user, and QVX cannot make sure that no program of that user is writing it" +
                            seen;
    case TradeFileAccess::NoLeases:
      return "lies on a file system that cannot tell QVX whether another program has it open";
    case TradeFileAccess::Unwatched:
      return "lies on a file system where QVX cannot see which programs write it (a network or user-space file "
             "system)";
    case TradeFileAccess::ChangedSinceRead: return "was changed by another program since QVX read it";
    case TradeFileAccess::LineOpen:
      return "ends inside a line, which another program may still be writing (a file QVX writes ends each line)";
    case TradeFileAccess::NotRead:
      return "was not read when the document opened, and the document holds none of its trades";
    // Alone is no refusal and has no reason to tell: it leaves the switch for the empty text
    // below.
    case TradeFileAccess::Alone: break;
  }
  return {};
}

// Builds one of two messages. For NotRead it only informs; for any other access it asks a question
// that explains 'Yes' and 'No', so whoever shows it has to offer those two answers.
std::string BesideWriterText(const std::string& path, const std::string& copy, const TradeFileLook& look, int joined) {
  // The full path stands once in the reason; later mentions use the bare file name, "es.txt" for
  // "/data/es.txt".
  const std::string name = fs::path(path).filename().string();
  if (look.access == TradeFileAccess::NotRead)
    return joinedText(path, joined) + (joined > 0 ? " " : "") + path + " " + NotWrittenReasonText(look) +
           ", so QVX did not write to it: it is kept as it is. The document's trades, with your changes, are saved "
           "in " + copy + ", a new file. The document goes on reading " + name +
           ", whose trades replace the document's at the next read; your changes stay in " + copy +
           ", which QVX will not write again, and you are reminded of it whenever the document opens.";
  return joinedText(path, joined) + (joined > 0 ? " " : "") + path + " " + NotWrittenReasonText(look) +
         ", so QVX did not write to it. The document's trades, with your changes, are saved in " + copy +
         ", a new file. Read the document's trades from that file from now on? Click 'Yes' to read them from it: "
         "your changes stay, but trades added to " + name + " from now on are not read. Click 'No' to go on reading " +
         name +
         ": it does not hold your changes, and its trades replace them at the next read; they stay in " + copy +
         ", which QVX will not write again, and you are reminded of it whenever the document opens.";
}
