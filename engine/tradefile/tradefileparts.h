#pragma once
// What the parts of TradeFile (engine/tradefile/tradefile.h) share, defined with its looks
// (tradefilelook.cpp): the access a lease's answer gives, the look a refused save tells of, and
// the sentence that leads a save's message of trades another program added.
#include <string>

#include "engine/tradefile/tradefile.h"
#include "platform/filewriters.h"

namespace tradefileparts {

TradeFileAccess accessFor(platform::LeaseAnswer answer);
// The look a save that was refused tells of; the one pass through /proc of that save names a
// holder where some program has the file open.
TradeFileLook refusedLook(const std::string& path, TradeFileAccess access);
// How many trades another program appended that joined the document's: as the sentence that
// leads the one message of a save.
std::string joinedText(const std::string& path, int joined);

}  // namespace tradefileparts
