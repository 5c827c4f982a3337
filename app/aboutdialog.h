#pragma once
// The About box: the program's name, version and edition, its maker and a link to the maker's
// web site.
#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;

  // The maker's web site behind the link (a reserved example domain).
  static const QString kMakerSite;

 private:
  std::unique_ptr<Ui::AboutDialog> m_ui;
  QString m_strEdition;
};
