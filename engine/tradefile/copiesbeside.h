#pragma once
// What a copy saved beside a trade file notes of the part of the file its edits are edits of
// (engine/tradefile/copiesbeside.cpp); the look at such copies is TradeFile::TellOfEditsBeside.
#include <string_view>
#include <vector>

#include "platform/filefingerprint.h"

// The note for a copy of the trades of a file the document last read or wrote as `seen`: the
// part's bytes and, where the file still begins with them, `records`, the part's records as QVX
// writes them (nothing where they could not be read).
platform::MadeFrom PartCopyIsMadeFrom(const platform::FileFingerprint& seen,
                                      const std::vector<std::string_view>* records);
