#pragma once
// The File Open road's view of the running program: its documents come from the application's
// templates, its two questions are the real dialogs run through RunModal. One object serves one
// Open command (or one call of ImportTradeFiles) and forgets its documents afterwards.
#include <QPointer>

#include <vector>

#include "app/marketsystemdocument.h"
#include "app/tradeimport.h"
#include "engine/calc/marketsystem.h"

class Application;

class AppTradeImportHost final : public TradeImportHost {
 public:
  explicit AppTradeImportHost(Application& app) : m_app(app) {}

  bool openDocumentFile(const std::string& path) override;
  bool isOpenDocumentPath(const std::string& path) override;
  std::optional<DocumentId> newMarketSystemDocument(const std::string& path) override;
  MarketSystem& marketSystem(DocumentId document) override;
  void setModified(DocumentId document) override;
  void tradesChanged(DocumentId document) override;
  void nothingRead(DocumentId document) override;
  void discardDocument(DocumentId document) override;
  bool saveDocument(DocumentId document) override;
  std::optional<CreationOptions> askFileCreationOptions() override;
  void createPortfolio(const std::vector<std::string>& memberPaths) override;

  // The document behind an id; null once it has been closed.
  MarketSystemDocument* document(DocumentId id) const;

 private:
  Application& m_app;
  std::vector<QPointer<MarketSystemDocument>> m_documents;
  // Stands in for a document closed while the road still held its id, so that the road reads
  // into nothing instead of into freed memory.
  MarketSystem m_closed;
};
