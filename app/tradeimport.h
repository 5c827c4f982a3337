#pragma once
// The road from File > Open to documents, without widgets: which chosen files are documents and
// which are trade files, how a new document for a trade file is named, how a trade file is read
// into it and backed up as its data source, and what several trade files at once become. The
// application shell supplies the documents through TradeImportHost.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/tradefileformat.h"
#include "platform/uiservices.h"

class MarketSystem;
class Portfolio;

enum class DocumentKind { MarketSystem, Portfolio, TradeFile };

// By the lower-cased extension: "qvx" a market system, "qvxport" and "zvt" a portfolio,
// anything else (or none) a trade file.
DocumentKind DocumentKindForPath(const std::string& path);

// The trade-file path of a combined document: trades.csv gives trades_Combined.csv (the
// extension lower-cased); a name without "." gets "_Combined." appended.
std::string CombinedTradeFilePath(const std::string& tradePath);
// The document path for a trade file: everything after the last "." of the file name becomes
// "qvx" (ES.CSV gives ES.qvx, trades_Combined. gives trades_Combined.qvx), a name without "."
// gets ".qvx" appended.
std::string MarketSystemPathFor(const std::string& path);
// `path` when it is free, else the first of stem_2.ext, stem_3.ext, ... that is neither on disk
// nor `taken` (by an open document), so that a new document never replaces another.
std::string FirstFreeDocumentPath(const std::string& path, const std::function<bool(const std::string&)>& taken);

// The Open command's file dialog: title, filters, several files at once.
platform::FileChoice OpenFilesChoice();

inline constexpr int kMaxFilesPerOpen = 500;
inline constexpr const char* kTooManyFilesMessage =
    "Only 500 files can be processeed at one time. Please select the remaining files separately.";

// The chosen files in the dialog's order split into documents and trade files. Paths are used as
// given (a Linux name may begin or end with blanks). Files beyond the first 500 are dropped with
// the warning shown.
struct OpenSelection {
  std::vector<std::string> documents;
  std::vector<std::string> tradeFiles;
};
OpenSelection SplitOpenSelection(const std::vector<std::string>& chosen);

// What the shell does for the road: documents, their views and the two dialogs it runs.
class TradeImportHost {
 public:
  using DocumentId = int;
  virtual ~TradeImportHost() = default;

  // Opens a document file as every open path does; false when it could not be opened (the
  // shell has shown why).
  virtual bool openDocumentFile(const std::string& path) = 0;
  // True when an open document has this path.
  virtual bool isOpenDocumentPath(const std::string& path) = 0;
  // A new, visible market-system document given the path name (entered in the recent-file
  // list); nothing is written. Nullopt when none could be made.
  virtual std::optional<DocumentId> newMarketSystemDocument(const std::string& path) = 0;
  virtual MarketSystem& marketSystem(DocumentId document) = 0;
  virtual void setModified(DocumentId document) = 0;
  // New trades arrived: mark the summary stale, signal the view-ready event and update the
  // views (which recalculate).
  virtual void tradesChanged(DocumentId document) = 0;
  // Nothing was read: only signal the view-ready event.
  virtual void nothingRead(DocumentId document) = 0;
  // The trade file the new document was made for was refused (the reader has said why) or its
  // reading stopped: the document closes without asking, writes no file and leaves no trace in
  // the recent-file list.
  virtual void discardDocument(DocumentId document) = 0;
  // Saves the document to its path at once; false when it was not saved.
  virtual bool saveDocument(DocumentId document) = 0;
  // "File Creation Options": nullopt when closed without OK.
  struct CreationOptions {
    int mode = 0;  // 0 one document per file, 1 combined
    bool createPortfolio = false;
  };
  virtual std::optional<CreationOptions> askFileCreationOptions() = 0;
  // A new untitled portfolio of these member documents (see FillPortfolioFromFiles).
  virtual void createPortfolio(const std::vector<std::string>& memberPaths) = 0;
};

// A new market-system document named after `path` (first free name); on success `path` holds
// the document's path.
std::optional<TradeImportHost::DocumentId> NewMarketSystemForPath(TradeImportHost& host, std::string& path);

// One trade file into a new document; `path` comes back as the document's path. The layout
// dialog (not for XML) starts from `layout` when `useGivenLayout`; a Cancel there reads nothing
// and makes no document (nullopt), and puts the default layout into `layout`. A file the reader
// refuses makes no document either: it is discarded and nullopt returned. The read and the writing of the data
// source show their progress, and either stopped by the user makes no document either
// (`cancelled`, when given, then says so).
std::optional<TradeImportHost::DocumentId> OpenTradeFile(TradeImportHost& host, std::string& path,
                                                         TradeFileFormat& layout, bool useGivenLayout, bool combine,
                                                         bool* cancelled = nullptr);
// One more trade file into an existing document.
void AppendTradeFile(TradeImportHost& host, TradeImportHost::DocumentId document, TradeFileFormat& layout,
                     const std::string& tradePath);

// The Open command after its file dialog: documents open at once, in the chosen order, then
// the trade files go to ImportTradeFiles.
void OpenChosenFiles(TradeImportHost& host, const std::vector<std::string>& chosen);
// The trade files of one Open: one becomes a document; several ask "File Creation Options" and
// become one document each (and a portfolio of them, each saved at once) or one combined one.
// One layout record is carried from file to file; each file's dialog starts from it once the
// previous file made a document. A read the user stops ends the Open there.
void ImportTradeFiles(TradeImportHost& host, const std::vector<std::string>& tradeFiles);
// The whole Open command: the file dialog through platform::ui(), then OpenChosenFiles.
void RunFileOpen(TradeImportHost& host);

// After new trades: the data-source file is to be written again. The results of the old trades
// are voided by the document's state (app/documentstate.h).
void MarkTradesUnsaved(MarketSystem& system);

// Gives the portfolio these members and loads them; a starting equity of 0 or less becomes the
// largest positive starting equity of the members (0 when none has one). The portfolio's state
// voids its results (PortfolioState::MembersFilled).
void FillPortfolioFromFiles(Portfolio& portfolio, const std::vector<std::string>& memberPaths);
