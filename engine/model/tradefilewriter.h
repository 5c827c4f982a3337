#pragma once
// Writing a market system's trades back to its data-source file in the file's own layout,
// naming back-up copies, and letting the user choose a trade file and settle its layout.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/tradefileformat.h"

class MarketSystem;
class Sequence;

// Writes the trades to the data source. With no data source yet, or an XML source that cannot
// take edited trades, it asks for a file or falls back to a back-up copy (which then becomes
// the data source in the default layout, unless an XML source is kept). Before the user's
// data source is written over in a layout that would drop some of it (header lines, Skip
// columns, merged second lines, fields past the columns), the file as it was is kept in a
// back-up copy beside it, once while the document is open (TradeFile); without that
// copy nothing is written. The file is replaced only once the new content is complete, and is
// looked at again right before. A data source another program is writing (held open for writing)
// or changed since the document read or wrote it (appended to, written anew) is never written:
// trades it appended join the document's; when the document's trades are then what it holds
// nothing is written, else they go to a new back-up file beside it and the user chooses which of
// the two the document reads from now on.
// Returns 1 when the trades were written, 0 when not; every failure has been shown to the user.
// `progress`, when given, is told the share of the trades written (0 to 1) now and then while
// they are written, and may answer false to stop: the old file (or none) then stays as it was,
// nothing is shown, and the result is kWriteCancelled.
using WriteProgress = std::function<bool(double done)>;
inline constexpr int kWriteCancelled = -1;
int SaveTradesFile(MarketSystem& system, const WriteProgress& progress = {});

// A new name for a back-up copy of `path`: beside it, named after it without its extension
// (QVXTrades when the name has none), with the local date and time and a random number,
// e.g. trades_372024953_17.csv. A path without a folder (or the empty path) gives a name in
// the user's documents folder. A name too long for the file system is cut short.
std::string MakeBackupFileName(const std::string& path);

// The trade file that a data source named as MakeBackupFileName names copies (trades_<date and
// time>_<number>.csv) was copied from, when that file still stands beside it under its own
// name (trades.csv, .txt or .xml); "" otherwise. Opening a trade file makes such a copy the new
// document's data source, so that reloading reads the copy and not the file a platform writes.
// `evenIfAbsent`: where no such file stands now (away for a moment), the name it would have as a
// .csv, as the copies' own names give it.
std::string CopiedTradeFileOf(const std::string& dataSourcePath, bool evenIfAbsent = false);

// A new name beside `path` for a copy of it: its name with the local date and time and a
// random number, and its own extension (es.qvx gives es_1215202610305_417.qvx); cut to fit as
// MakeBackupFileName's names are.
std::string BackupNameFor(const std::string& path);

// Writes the market system's trades in its data source's layout to a new file at `copy` (the
// data source itself is left as it is); the system's reason when that failed.
std::optional<std::string> WriteTradesCopy(const MarketSystem& system, const std::string& copy);

// The message after a save found that another program changed the file at `path` while QVX
// saved it, and kept that file in `copy`.
std::string ChangedWhileSavedText(const std::string& path, const std::string& copy);

// The bytes of the trade file for the system's trades in its data source's layout, handed to
// `sink` a slice at a time; `progress` as for SaveTradesFile, whose false throws TradeWriteStopped.
struct TradeWriteStopped {};
void ProduceTradeFileBytes(const MarketSystem& system, const WriteProgress& progress,
                           const std::function<void(std::string_view piece)>& sink);
// The same for records in a layout, their numbers and dates in the conventions of `lcid`: no
// system and no file.
void ProduceTradeFileBytes(const Sequence& records, const TradeFileFormat& layout, std::uint32_t lcid,
                           const WriteProgress& progress, const std::function<void(std::string_view piece)>& sink);
// All of those bytes at once: what ReadTradeRecords reads back as the same records.
std::string TradeFileBytesOf(const Sequence& records, const TradeFileFormat& layout, std::uint32_t lcid);

// Lets the user choose a trade file (an open dialog when `openDialog`, else a save-as dialog
// where a new name may be typed) and settles its layout: XML and empty files take the default
// layout, other files go through the trade-file format dialog, which shows the file's numbers in
// `displayLcid` and may also change `parseLcid`. On true, `path` names the file and `nonEmpty`
// tells whether it has contents; on false the user cancelled or the file cannot be used, and
// `parseLcid` is as it was.
bool SelectTradesFile(std::string& path, TradeFileFormat& format, std::uint32_t& parseLcid, std::uint32_t displayLcid,
                      int useGivenFormat, int openDialog, int& nonEmpty);
// The same on a market system's own locales: the format dialog's choice becomes its parse locale.
bool SelectTradesFile(MarketSystem& system, std::string& path, TradeFileFormat& format, int useGivenFormat,
                      int openDialog, int& nonEmpty);

// The text of the trade file for the sequence's trades (UTF-8, before encoding): dates, times
// and numbers in the conventions of `lcid`, numbers with as many digits as reading them back
// to the same value needs.
// Whether the writer writes a column of this code back as it reads it: false for Skip and for a
// code it does not know, whose text a rewrite would drop.
bool WriterKeepsColumn(std::int32_t code);

std::string BuildTradeFileText(const Sequence& sequence, const TradeFileFormat& format, std::uint32_t lcid);
// The same, made a slice of records at a time with `progress` told the share made between them;
// its false throws TradeWriteStopped.
std::string BuildTradeFileText(const Sequence& sequence, const TradeFileFormat& format, std::uint32_t lcid,
                               const WriteProgress& progress);

// The bytes written for that text: Windows-1252 when every character fits, else UTF-8.
std::string EncodeTradeFileText(const std::string& utf8);
