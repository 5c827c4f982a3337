#pragma once
// The welcome window (Getting Started Screen): three buttons that open help topics, and the
// choice not to show the window at start-up. The caller takes noStartHelp() back only when
// the dialog was accepted with "Close"; Esc or the close box leave the caller's value.
#include <QDialog>

#include <memory>

namespace Ui {
class IntroHelpDlg;
}

class IntroHelpDlg : public QDialog {
  Q_OBJECT
 public:
  explicit IntroHelpDlg(bool noStartHelp, QWidget* parent = nullptr);
  ~IntroHelpDlg() override;

  bool noStartHelp() const;
  // The "StartHelp" value after the dialog ended with `dialogResult`: the check box when it was
  // closed with "Close", else the caller's `startHelp` unchanged.
  int startHelpAfter(int dialogResult, int startHelp) const;

  // The help pages behind the three topic buttons.
  static const QString kQuickStartPage;
  static const QString kDataInputPage;
  static const QString kExamplesPage;

 private:
  std::unique_ptr<Ui::IntroHelpDlg> m_ui;
};
