#pragma once
// What a copy saved beside a trade file notes of the part of the file its edits are edits of
// (engine/tradefile/copiesbeside.cpp); the look at such copies is TradeFile::TellOfEditsBeside.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/filefingerprint.h"

class MarketSystem;

// The note for a copy of the trades of the file at `path`, which the document last read or wrote
// as `seen`: the part's bytes and, where the file still begins with them, its records as QVX
// writes them.
platform::MadeFrom PartCopyIsMadeFrom(const MarketSystem& system, const std::string& path,
                                      const platform::FileFingerprint& seen);
// The same where `bytes` are the part's, taken from the file while it held them.
platform::MadeFrom PartCopyIsMadeFrom(const MarketSystem& system, std::string_view bytes,
                                      const platform::FileFingerprint& seen);
// Whether the system's trades, as QVX writes them, are the records `part` notes (none where the
// note could not count them).
bool HoldsRecordsOfPart(const MarketSystem& system, const platform::MadeFrom& part);
// The copy QVX kept beside the trade file `file` of what a save wrote into it, where its bytes are
// `bytes` (the file still holds all of that save's edits), and its note.
std::optional<std::pair<std::string, platform::MadeFrom>> CopyOfWriteHolding(const std::string& file,
                                                                            const platform::FileFingerprint& bytes);
