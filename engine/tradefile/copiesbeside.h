#pragma once
// What a copy saved beside a trade file notes of the part of the file its edits are edits of
// (engine/tradefile/copiesbeside.cpp); the look at such copies is TradeFile::TellOfEditsBeside.
#include <string>

#include "platform/filefingerprint.h"

class MarketSystem;

// The note for a copy of the trades of the file at `path`, which the document last read or wrote
// as `seen`: the part's bytes and, where the file still begins with them, its records as QVX
// writes them.
platform::MadeFrom PartCopyIsMadeFrom(const MarketSystem& system, const std::string& path,
                                      const platform::FileFingerprint& seen);
