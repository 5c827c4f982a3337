#pragma once
// "File Creation Options": what to make of several trade files opened at once. OK only; closing
// the window (Esc, the close box) is Cancel, which the caller treats as the first choice
// without a portfolio.
#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class OpenTextFilesDlg;
}

struct OpenTextFilesValues {
  std::int32_t mode = 0;             // 0 one document per file, 1 one combined document
  std::int32_t createPortfolio = 0;  // with mode 0: a portfolio of the new documents
};

class OpenTextFilesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit OpenTextFilesDlg(const OpenTextFilesValues& values = {}, QWidget* parent = nullptr);
  ~OpenTextFilesDlg() override;

  OpenTextFilesValues values() const { return m_values; }
  void accept() override;

 private:
  std::unique_ptr<Ui::OpenTextFilesDlg> m_ui;
  OpenTextFilesValues m_values;
};
