#pragma once
// What a copy saved beside a trade file notes of the part of the file its edits are edits of
// (engine/tradefile/copiesbeside.cpp); the look at such copies is TradeFile::TellOfEditsBeside.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/filefingerprint.h"

struct TradeFileSource;

// The note for a copy of the trades of a file the document last read or wrote as `seen`: the
// part's bytes and, where the file still begins with them, `records`, the part's records as QVX
// writes them (nothing where they could not be read).
platform::MadeFrom PartCopyIsMadeFrom(const platform::FileFingerprint& seen,
                                      const std::vector<std::string_view>* records);
// The note where `bytes` are the part's, taken from the file while it held them, their records
// read here.
platform::MadeFrom PartCopyIsMadeFrom(const TradeFileSource& source, std::string_view bytes,
                                      const platform::FileFingerprint& seen);
// Whether the document's trades, as QVX writes them, are the records `part` notes (none where the
// note could not count them).
bool HoldsRecordsOfPart(const TradeFileSource& source, const platform::MadeFrom& part);
// Copies of what saves were to write into the trade file `file`, made before their swaps, whose
// saves were stopped before they noted the swap done: where the new content still stands under
// its temporary's name, the swap never happened, and the copy goes (the temporary is told of as an
// unfinished save); otherwise it did, and the copy is noted as one of what was written, the copy
// of the write before it gone, as the save would have done. Left as they are while a save of the
// file is under way.
void SettleCopiesOfWrites(const std::string& file);
// The copy QVX kept beside the trade file `file` of what a save wrote into it, where its bytes are
// `bytes` (the file still holds all of that save's edits), and its note.
std::optional<std::pair<std::string, platform::MadeFrom>> CopyOfWriteHolding(const std::string& file,
                                                                            const platform::FileFingerprint& bytes);
