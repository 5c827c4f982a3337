// The portfolio's settings commands: Setup (member files, reload, account and test settings),
// Position Sizing, Dependency Rules and Reload.

#include "app/chartview.h"
#include "app/mainwindow.h"
#include "app/portfoliodocument.h"
#include "app/application.h"
#include "dialogs/dependdialog.h"
#include "dialogs/portpsdialog.h"
#include "dialogs/portsetupdlg.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"
#include "platform/uiservices.h"

// Every command here is disabled while the document is busy. Dependency Rules and Format Chart
// also need at least one entry in the combined sequence, and Reload needs at least one member.
void PortfolioDocument::registerPortfolioCommands() {
  const auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  const auto chartCommands = [this](int, CommandState& s) {
    s.enabled = !isBusy() && m_portfolio.m_combined.m_sequence.m_orderLength > 0;
  };
  const auto reload = [this](int, CommandState& s) { s.enabled = !isBusy() && m_portfolio.m_memberCount > 0; };
  addCommand(cmd::PortfolioSetup, [this] { OnPortfolioSetup(); }, notBusy);
  addCommand(cmd::PortfolioPositionSizing, [this] { OnPositionSizing(); }, notBusy);
  addCommand(cmd::PortfolioDependencyRules, [this] { OnDependencyRules(); }, chartCommands);
  addCommand(cmd::PortfolioReload, [this] { OnReload(); }, reload);
  // Only the enabling rule for Format Chart is set here; no handler is registered with it.
  addUpdate(cmd::FormatChart, chartCommands);
}

void PortfolioDocument::OnPortfolioSetup() {
  // The dialog works on values taken from the portfolio, so cancelling it changes nothing here.
  PortSetupDlg dlg(PortSetupValues::From(m_portfolio, m_nSetupPage, platform::OleDate::now()));
  MainWindow* main = MainFrameOf(this);
  if (main && main->app()) {
    // The callback captures the application pointer by value, since the local variables are gone
    // from scope by the time the members page calls it.
    Application* app = main->app();
    dlg.membersPage()->openFile = [app](const std::string& path) { app->OpenDocumentFile(QString::fromStdString(path)); };
  }
  if (RunModal(dlg) != QDialog::Accepted) return;
  ApplyPortfolioSetupValues(dlg.values());
}

void PortfolioDocument::ApplyPortfolioSetupValues(const PortSetupValues& values) {
  // A negative page means there is none to remember: after page 2, a result of -1 leaves 2 in
  // place.
  if (values.page >= 0) m_nSetupPage = values.page;
  Apply(m_state.ApplySetup(values));
}

// The order after OK matters: the member choices are written to the portfolio first, so that the
// state's sizing operation, run last, works on them.
void PortfolioDocument::OnPositionSizing() {
  PortPSDialog dlg(PortPSValues::From(m_portfolio, m_chartFormat.m_bMovingAverage, m_nSizingPage));
  if (RunModal(dlg) != QDialog::Accepted) return;
  const PortPSValues chosen = dlg.values();
  // The member page's choices reach the portfolio only now, and only when it was opened.
  chosen.members.WriteBack(m_portfolio);
  if (chosen.page >= 0) m_nSizingPage = chosen.page;
  Apply(m_state.ApplySizing(chosen.crossover, chosen.deactivateMembers != 0));
}

void PortfolioDocument::OnDependencyRules() {
  PortDepDialog dlg(DependValues::From(m_portfolio.m_combined.m_analysis, m_portfolio.m_ignoreMemberDependency));
  if (RunModal(dlg) != QDialog::Accepted) return;
  Apply(m_state.ApplyDependencyRules(dlg.values()));
}

// A reload asked for by the user reads the members at once, without the unchanged-files test of
// the automatic reload.
void PortfolioDocument::OnReload() {
  ReloadPortfolioMembers(m_portfolio);
  Apply(m_state.MembersReloaded());
}

void PortfolioDocument::OnReloadDue() {
  // A tick that meets a busy document or an empty portfolio is dropped; nothing is queued for
  // later.
  if (isBusy() || m_portfolio.m_memberCount <= 0) return;
  // The first tick has no stored file states to compare, so it goes on to reload.
  if (m_membersReadAs && FilesStillAsRead(m_portfolio, *m_membersReadAs)) return;
  // The second callback does two jobs: it stores the member file states for the next tick's
  // comparison and hands the same states to the notice keeper, which uses them to tell one state
  // from another.
  m_reloadNotices.Run([this] { ReloadPortfolioMembersKeepingUnread(m_portfolio); },
                      [this] { return *(m_membersReadAs = MemberFileStates(m_portfolio)); });
  Apply(m_state.MembersReloaded());
}
