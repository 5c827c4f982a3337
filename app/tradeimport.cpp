#include "app/tradeimport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/model/utilities.h"

namespace {

// The file-name part of a path (after its last separator) starts here.
std::size_t nameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

bool onDisk(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

TradeFileFormat defaultLayout() {
  TradeFileFormat f;
  f.SetDefault();
  return f;
}

enum class ReadOutcome { Refused, Cancelled, NothingRead, Read };

std::string fileName(const std::string& path) { return path.substr(nameStart(path)); }

// Reads the file with the layout, adding to the trades there. With `stoppable` the user sees the
// read's progress and may stop it (Cancelled), which leaves part of the trades read: only a new
// document, discarded then, is read so.
ReadOutcome readInto(MarketSystem& system, const std::string& tradePath, const TradeFileFormat& layout, bool quiet,
                     bool stoppable = false) {
  const int before = system.m_sequence.m_capacity;
  const TradeReadMode mode = quiet ? TradeReadMode::Append | TradeReadMode::Quiet : TradeReadMode::Append;
  int result = 0;
  if (stoppable) {
    platform::ProgressScope progress("Reading trades from " + fileName(tradePath) + "...");
    result = ReadTradesFile(system, tradePath, layout, mode, nullptr,
                            [&progress](double done) { return progress.step(done); });
    // Asked once more while the window still shows: a Cancel clicked while the read finished
    // its work after the last line reaches the button now, rather than a window gone by then.
    if (result == 1 && !progress.step(1.0)) result = kReadCancelled;
  } else {
    result = ReadTradesFile(system, tradePath, layout, mode);
  }
  if (result == kReadCancelled) return ReadOutcome::Cancelled;
  if (result != 1) return ReadOutcome::Refused;
  return system.m_sequence.m_capacity > before ? ReadOutcome::Read : ReadOutcome::NothingRead;
}

// False when the user stopped the data source's writing (`stoppable`, for a new document only).
// A new document's copy is written before its views recalculate, so that nothing the user may
// still stop runs after the long work: a Cancel up to the last moment before the document
// shows its trades leaves no copy behind.
bool afterRead(TradeImportHost& host, TradeImportHost::DocumentId document, bool stoppable = false) {
  MarketSystem& system = host.marketSystem(document);
  MarkTradesUnsaved(system);
  if (!stoppable) host.tradesChanged(document);
  int saved = 0;
  if (stoppable) {
    const std::string copy = system.DataSource().path;
    const bool existed = onDisk(copy);
    platform::ProgressScope progress("Writing trades to " + fileName(copy) + "...");
    saved = SaveTradesFile(system, [&progress](double done) { return progress.step(done); });
    // Asked once more when the copy is complete: a Cancel given meanwhile still opens nothing.
    if (saved == 1 && !progress.step(1.0)) {
      std::error_code ec;
      if (!existed) std::filesystem::remove(copy, ec);
      saved = kWriteCancelled;
    }
  } else {
    saved = SaveTradesFile(system);
  }
  if (saved == 1) system.DataSource().dirty = 0;
  if (saved == kWriteCancelled) return false;
  if (stoppable) {
    if (saved == 1) system.DataSource().unsavedCopy = system.DataSource().path;
    host.tradesChanged(document);
  }
  return true;
}

}  // namespace

DocumentKind DocumentKindForPath(const std::string& path) {
  const std::string ext = TradeFileExtension(path);
  if (ext == "qvx") return DocumentKind::MarketSystem;
  if (ext == "qvxport" || ext == "zvt") return DocumentKind::Portfolio;
  return DocumentKind::TradeFile;
}

std::string CombinedTradeFilePath(const std::string& tradePath) {
  const std::size_t dot = tradePath.rfind('.');
  const std::string head = dot == std::string::npos ? tradePath : tradePath.substr(0, dot);
  return head + "_Combined." + TradeFileExtension(tradePath);
}

std::string MarketSystemPathFor(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart(path)) return path + ".qvx";
  return path.substr(0, dot + 1) + "qvx";
}

std::string FirstFreeDocumentPath(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  auto isTaken = [&](const std::string& p) { return onDisk(p) || (taken && taken(p)); };
  if (!isTaken(path)) return path;
  const std::size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && dot >= nameStart(path);
  const std::string stem = hasExt ? path.substr(0, dot) : path;
  const std::string ext = hasExt ? path.substr(dot) : std::string();
  for (int n = 2;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (!isTaken(candidate)) return candidate;
  }
}

platform::FileChoice OpenFilesChoice() {
  platform::FileChoice choice;
  choice.title = "Open Market Systems, Portfolios, or Trade Files";
  // The first filter, which the dialog starts with, shows every kind of file Open reads: a
  // user's trade files and older portfolios are there without a change of filter.
  choice.filter =
      "QVX and Trade Files (*.qvx *.qvxport *.zvt *.txt *.csv *.xml);;QVX Files (*.qvx *.qvxport);;"
      "Market System Files (*.qvx);;Portfolio Files (*.qvxport *.zvt);;Trade Files (*.txt *.csv *.xml);;"
      "All Files (*)";
  choice.defaultSuffix = "qvx";
  choice.helpKey = "OpenFilesDialog";
  return choice;
}

OpenSelection SplitOpenSelection(const std::vector<std::string>& chosen) {
  OpenSelection out;
  const std::size_t n = std::min<std::size_t>(chosen.size(), kMaxFilesPerOpen);
  for (std::size_t i = 0; i < n; ++i)
    (DocumentKindForPath(chosen[i]) == DocumentKind::TradeFile ? out.tradeFiles : out.documents).push_back(chosen[i]);
  if (chosen.size() > n)
    platform::ui().showMessage(kTooManyFilesMessage, platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  return out;
}

std::optional<TradeImportHost::DocumentId> NewMarketSystemForPath(TradeImportHost& host, std::string& path) {
  // Naming the new document after a file that exists, or after an open document, would let the
  // first Save (or the portfolio option's save at once) replace that other document.
  const std::string documentPath = FirstFreeDocumentPath(
      MarketSystemPathFor(path), [&host](const std::string& p) { return host.isOpenDocumentPath(p); });
  const auto document = host.newMarketSystemDocument(documentPath);
  if (document) path = documentPath;
  return document;
}

std::optional<TradeImportHost::DocumentId> OpenTradeFile(TradeImportHost& host, std::string& path,
                                                         TradeFileFormat& layout, bool useGivenLayout, bool combine,
                                                         bool* cancelled) {
  if (cancelled) *cancelled = false;
  const std::string tradePath = path;
  std::string documentPath = combine ? CombinedTradeFilePath(tradePath) : tradePath;
  const auto document = NewMarketSystemForPath(host, documentPath);
  if (!document) return std::nullopt;
  MarketSystem& system = host.marketSystem(*document);

  ReadOutcome read = ReadOutcome::NothingRead;
  if (TradeFileExtension(tradePath) == "xml") {
    layout = defaultLayout();
    system.DataSource().format = layout;
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = MakeBackupFileName(documentPath);
    host.setModified(*document);
    read = readInto(system, tradePath, system.DataSource().format, false, true);
  } else {
    TradeFileFormat chosen = useGivenLayout ? layout : system.DataSource().format;
    // A new market system knows no columns yet; a dialog without a single label would read
    // nothing at OK, so it starts from the default layout, the one the back-up is written in.
    if (!useGivenLayout && chosen.m_columnCount <= 0) chosen = defaultLayout();
    std::uint32_t lcid = system.m_info.parseLcid;
    if (platform::ui().chooseTradeFileFormat(tradePath, chosen, true, lcid, system.m_info.displayLcid)) {
      layout = chosen;
      system.DataSource().tradesInFile = 1;
      system.DataSource().path = MakeBackupFileName(tradePath);
      system.DataSource().format = defaultLayout();
      system.m_info.parseLcid = lcid;
      host.setModified(*document);
      read = readInto(system, tradePath, chosen, false, true);
    } else {
      // Cancel reads nothing and opens nothing: the document made for the file goes again,
      // and the next file's dialog starts from the default layout.
      layout = defaultLayout();
      host.discardDocument(*document);
      return std::nullopt;
    }
  }
  if (read == ReadOutcome::Refused || read == ReadOutcome::Cancelled) {
    // Stopped by the user, the document goes as a refused one does: nothing was opened.
    if (cancelled) *cancelled = read == ReadOutcome::Cancelled;
    host.discardDocument(*document);
    return std::nullopt;
  }
  if (read == ReadOutcome::Read) {
    if (!afterRead(host, *document, true)) {
      if (cancelled) *cancelled = true;
      host.discardDocument(*document);
      return std::nullopt;
    }
  } else {
    host.nothingRead(*document);
  }
  path = documentPath;
  return document;
}

void AppendTradeFile(TradeImportHost& host, TradeImportHost::DocumentId document, TradeFileFormat& layout,
                     const std::string& tradePath) {
  MarketSystem& system = host.marketSystem(document);
  ReadOutcome read = ReadOutcome::NothingRead;
  if (TradeFileExtension(tradePath) == "xml") {
    read = readInto(system, tradePath, system.DataSource().format, true);
  } else {
    TradeFileFormat chosen = layout;
    std::uint32_t lcid = system.m_info.parseLcid;
    if (!platform::ui().chooseTradeFileFormat(tradePath, chosen, true, lcid, system.m_info.displayLcid)) return;
    layout = chosen;
    system.m_info.parseLcid = lcid;
    read = readInto(system, tradePath, chosen, true);
  }
  if (read != ReadOutcome::Read) return;
  host.setModified(document);
  afterRead(host, document);
}

void OpenChosenFiles(TradeImportHost& host, const std::vector<std::string>& chosen) {
  const OpenSelection selection = SplitOpenSelection(chosen);
  for (const std::string& document : selection.documents) host.openDocumentFile(document);
  ImportTradeFiles(host, selection.tradeFiles);
}

void ImportTradeFiles(TradeImportHost& host, const std::vector<std::string>& trades) {
  if (trades.empty()) return;

  TradeFileFormat layout = defaultLayout();
  if (trades.size() == 1) {
    std::string path = trades.front();
    OpenTradeFile(host, path, layout, false, false);
    return;
  }

  const TradeImportHost::CreationOptions options = host.askFileCreationOptions().value_or(TradeImportHost::CreationOptions{});
  const bool combine = options.mode == 1;
  const bool portfolio = !combine && options.createPortfolio;
  std::vector<std::string> members;
  std::optional<TradeImportHost::DocumentId> combined;
  bool previousCreated = false;
  for (std::size_t i = 0; i < trades.size(); ++i) {
    if (combine && i > 0 && combined) {
      AppendTradeFile(host, *combined, layout, trades[i]);
      continue;
    }
    std::string path = trades[i];
    bool cancelled = false;
    const auto document = OpenTradeFile(host, path, layout, previousCreated, combine, &cancelled);
    // A stopped read stops the whole Open: the files after it are not read either.
    if (cancelled) break;
    previousCreated = document.has_value();
    if (!document) continue;
    if (combine) combined = document;
    if (portfolio) {
      members.push_back(path);
      host.saveDocument(*document);
    }
  }
  if (portfolio) host.createPortfolio(members);
}

void RunFileOpen(TradeImportHost& host) {
  const auto chosen = platform::ui().chooseFilesToOpen(OpenFilesChoice());
  if (!chosen || chosen->empty()) return;
  OpenChosenFiles(host, *chosen);
}

void MarkTradesUnsaved(MarketSystem& system) { system.DataSource().dirty = 1; }

void FillPortfolioFromFiles(Portfolio& portfolio, const std::vector<std::string>& memberPaths) {
  portfolio.SetMarketSystems(static_cast<int>(memberPaths.size()), 1, memberPaths);
  portfolio.LoadMarketSystems();
  double& equity = portfolio.m_combined.m_analysis.m_startingEquity;
  if (equity <= 0) {
    equity = 0;
    for (const MarketSystem& member : portfolio.m_members)
      equity = std::max(equity, member.m_analysis.m_startingEquity);
  }
}
