#include "app/portdoc.h"

#include "app/chartview.h"
#include "app/filepropsdlg.h"
#include "engine/calc/portfoliodocument.h"
#include "framework/commandids.h"

CPortDoc::CPortDoc() {
  RecalcDriver::Hooks hooks;
  hooks.setModified = [this] { setModifiedFlag(true); };
  hooks.postRefresh = [this] { PostRefreshDocUi(this); };
  hooks.reload = [this] { DispatchDocumentCommand(this, cmd::PortfolioReload); };
  hooks.updateViews = [this] { updateAllViews(); };
  m_recalc = std::make_unique<RecalcDriver>(
      PortfolioRecalcSubject(m_portfolio, m_chartFormat, m_bSkipRecalc, m_bReloadTimerChanged), std::move(hooks));
  auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  addUpdate(cmd::FileSave, [this](int, CommandState& s) { s.enabled = isModified() && !isBusy(); });
  addUpdate(cmd::FileSaveAs, notBusy);
  addUpdate(cmd::FileClose, notBusy);
  addCommand(cmd::FileProperties, [this] { OnFileProperties(); },
             [this](int, CommandState& s) { s.enabled = !pathName().isEmpty(); });
}

CPortDoc::~CPortDoc() = default;

void CPortDoc::deleteContents() {
  m_nSetupPage = m_nFormatPage = m_nSizingPage = 0;
  m_bSkipRecalc = 0;
  m_bSummaryStale = 1;
  m_portfolio.SetMarketSystems(0, 0, {});
}

bool CPortDoc::onOpenDocument(const QString& path) {
  deleteContents();
  const DocumentReadStatus status =
      LoadPortfolioDocument(path.toStdString(), m_portfolio, m_chartFormat, m_nFileVersion);
  if (status != DocumentReadStatus::Read) return false;
  setModifiedFlag(m_portfolio.m_pathsRelocated != 0);
  return true;
}

bool CPortDoc::onSaveDocument(const QString& path) {
  if (isBusy()) return false;
  if (SavePortfolioDocument(path.toStdString(), m_portfolio, m_chartFormat, m_nFileVersion) !=
      DocumentSaveStatus::Saved)
    return false;
  setModifiedFlag(false);
  return true;
}

void CPortDoc::OnFileProperties() {
  const std::optional<FileProperties> props = ReadFileProperties(pathName(), QString(), false, m_nFileVersion);
  if (props) ShowFileProperties(*props);
}
