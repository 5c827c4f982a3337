#include "app/apptradeimporthost.h"

#include "app/mainwindow.h"
#include "app/portfoliodocument.h"
#include "app/application.h"
#include "app/marketsystemdocument.h"
#include "dialogs/opentextfilesdlg.h"
#include "framework/dialogrunner.h"
#include "framework/doctemplate.h"
#include "framework/recentfilelist.h"

namespace {
QString toQ(const std::string& s) { return QString::fromStdString(s); }

// A new untitled document of the named template, made visible; null when there is none.
Document* newDocument(Application& app, const char* docName) {
  DocTemplate* t = app.docManager().findTemplate(QString::fromLatin1(docName));
  return t ? t->openDocumentFile(QString()) : nullptr;
}
}  // namespace

bool AppTradeImportHost::openDocumentFile(const std::string& path) {
  return m_app.OpenDocumentFile(toQ(path)) != nullptr;
}

bool AppTradeImportHost::isOpenDocumentPath(const std::string& path) {
  return m_app.docManager().findOpenDocument(toQ(path)) != nullptr;
}

std::optional<TradeImportHost::DocumentId> AppTradeImportHost::newMarketSystemDocument(const std::string& path) {
  auto* doc = qobject_cast<MarketSystemDocument*>(newDocument(m_app, "MarketSystem"));
  if (!doc) return std::nullopt;
  // Named only: the file is written by a later Save (or at once by the portfolio option).
  doc->setPathName(toQ(path));
  m_documents.emplace_back(doc);
  return static_cast<DocumentId>(m_documents.size() - 1);
}

MarketSystemDocument* AppTradeImportHost::document(DocumentId id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= m_documents.size()) return nullptr;
  return m_documents[static_cast<std::size_t>(id)].data();
}

MarketSystem& AppTradeImportHost::marketSystem(DocumentId id) {
  MarketSystemDocument* doc = document(id);
  return doc ? doc->m_system : m_closed;
}

void AppTradeImportHost::setModified(DocumentId id) {
  if (MarketSystemDocument* doc = document(id)) doc->setModifiedFlag(true);
}

void AppTradeImportHost::tradesChanged(DocumentId id) {
  MarketSystemDocument* doc = document(id);
  if (!doc) return;
  doc->raiseRevision();
  doc->m_viewReadyEvent.set();
  doc->Apply(doc->m_state.TradesChanged(TradeEdit::Opened));
}

void AppTradeImportHost::nothingRead(DocumentId id) {
  if (MarketSystemDocument* doc = document(id)) doc->m_viewReadyEvent.set();
}

void AppTradeImportHost::discardDocument(DocumentId id) {
  MarketSystemDocument* doc = document(id);
  if (!doc) return;
  if (DocTemplate* t = doc->docTemplate()) t->manager().recentFiles().remove(doc->pathName());
  doc->setModifiedFlag(false);
  // Closed as a document, not as a market system: a read the user stopped leaves trades behind,
  // and the market system's close would write them to a new data-source file.
  doc->Document::onCloseDocument();
}

bool AppTradeImportHost::saveDocument(DocumentId id) {
  MarketSystemDocument* doc = document(id);
  return doc && doc->doSave(doc->pathName());
}

std::optional<TradeImportHost::CreationOptions> AppTradeImportHost::askFileCreationOptions() {
  OpenTextFilesDlg dialog({}, m_app.m_pMainFrame);
  if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  const OpenTextFilesValues values = dialog.values();
  return CreationOptions{values.mode, values.createPortfolio != 0};
}

void AppTradeImportHost::createPortfolio(const std::vector<std::string>& memberPaths) {
  auto* port = qobject_cast<PortfolioDocument*>(newDocument(m_app, "Portfolio"));
  if (!port) return;
  port->Apply(port->m_state.MembersFilled(memberPaths));
}
