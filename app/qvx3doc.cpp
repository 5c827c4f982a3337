#include "app/qvx3doc.h"

#include "app/filepropsdlg.h"
#include "engine/calc/marketsystemdocument.h"
#include "framework/commandids.h"

CQVX3Doc::CQVX3Doc() {
  auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  addUpdate(cmd::FileSave, [this](int, CommandState& s) { s.enabled = isModified() && !isBusy(); });
  addUpdate(cmd::FileSaveAs, notBusy);
  addUpdate(cmd::FileClose, notBusy);
  addCommand(cmd::FileProperties, [this] { OnFileProperties(); },
             [this](int, CommandState& s) { s.enabled = !pathName().isEmpty(); });
  registerTradeCommands();
}

CQVX3Doc::~CQVX3Doc() = default;

void CQVX3Doc::deleteContents() {
  m_nFileVersion = kMarketSystemDocumentVersion;
  m_nSetupPage = m_nFormatPage = m_nSizingPage = 0;
  m_system.Reset(1, 0, 0, 1, 0, 0);
  m_bSkipRecalc = 0;
  m_bSummaryStale = 1;
  // No later wait may block on a Monte Carlo result that will never come.
  m_system.m_mcDoneEvent.set();
}

bool CQVX3Doc::onOpenDocument(const QString& path) {
  deleteContents();
  const DocumentReadStatus status =
      LoadMarketSystemDocument(path.toStdString(), m_system, m_chartFormat, m_nFileVersion);
  if (status != DocumentReadStatus::Read) return false;
  setModifiedFlag(m_system.m_changedOnLoad != 0);
  return true;
}

bool CQVX3Doc::onSaveDocument(const QString& path) {
  if (isBusy()) return false;
  const DocumentSaveStatus status =
      SaveMarketSystemDocument(path.toStdString(), m_system, m_chartFormat, m_nFileVersion);
  if (status != DocumentSaveStatus::Saved) {
    if (status == DocumentSaveStatus::TradesNotWritten) setModifiedFlag(true);
    return false;
  }
  // The trade writer may have failed or been cancelled while the document itself was written.
  setModifiedFlag(m_system.m_dataSourceDirty != 0);
  return true;
}

void CQVX3Doc::onCloseDocument() {
  if (isBusy()) return;
  if (!isModified()) EnsureDataSourceOnClose(m_system, m_nFileVersion);
  Document::onCloseDocument();
}

void CQVX3Doc::onFileSaveAs() {
  // The question about the trades file comes first, but its answer takes effect only once a
  // target is chosen: cancelling the file dialog must leave the document linked to its trades.
  const std::int32_t linked = m_system.m_tradesInDataSource;
  const std::int32_t dirty = m_system.m_dataSourceDirty;
  PrepareSaveAs(m_system);
  const std::optional<QString> target = chooseSavePath();
  if (!target) {
    m_system.m_tradesInDataSource = linked;
    m_system.m_dataSourceDirty = dirty;
    return;
  }
  doSave(*target);
}

void CQVX3Doc::OnFileProperties() {
  const std::optional<FileProperties> props =
      ReadFileProperties(pathName(), QString::fromStdString(m_system.m_dataSourcePath), true, m_nFileVersion);
  if (props) ShowFileProperties(*props);
}
