#pragma once
// "Trades File Format": how a delimited trade file is cut into trade fields, over a live preview
// of the file (its first megabyte for a larger one). The rules live in TradeFileLayoutEditor and PreviewModel; this class binds
// the controls to them. Rules between controls react to user actions only, so loading the
// controls sets none of them off.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/previewmodel.h"
#include "dialogs/tradefilelayouteditor.h"

class DataLabels;

namespace Ui {
class TradesFileFormatDlg;
}

class TradesFileFormatDlg : public QDialog {
  Q_OBJECT
 public:
  // Reads the file (or its beginning) once, here.
  explicit TradesFileFormatDlg(const TradesFileFormatValues& values, QWidget* parent = nullptr);
  ~TradesFileFormatDlg() override;

  // The values after OK: the layout with trailing Skip columns dropped, and the parse locale.
  TradesFileFormatValues values() const;

  const TradeFileLayoutEditor& editor() const { return m_editor; }
  PreviewModel* previewModel() const { return m_preview; }

  // Runs the label picker and answers whether it ended with OK; through RunModal by default, so
  // a dialog script answers it as "DataLabels". Tests of the dialog alone may put a runner here.
  using PickerRunner = std::function<bool(DataLabels&)>;
  void setPickerRunner(PickerRunner runner) { m_runPicker = std::move(runner); }

  void accept() override;

 private:
  void loadControls();
  bool readLinesToSkip();
  void fillPreview();
  // Every column at least as wide as its heading and its values in the first lines, or as it
  // was (`widths`, before a rebuild) where that is wider.
  void fitPreviewColumns(const std::vector<int>& widths);
  void onHeadingClicked(int section);
  void onPresetActivated(int index);
  void onSkipFirstClicked(bool on);
  void onLinesEdited();
  void stepLines(int step);
  void onSeparatorClicked();

  std::unique_ptr<Ui::TradesFileFormatDlg> m_ui;
  TradeFileLayoutEditor m_editor;
  PreviewModel* m_preview;
  // The separators the preview's columns were last split at.
  std::string m_previewSplit;
  PickerRunner m_runPicker;
  TradesFileFormatValues m_values;
};

// What UiServices::chooseTradeFileFormat promises, on this dialog run modally (so that a dialog
// script answers it as "TradesFileFormatDlg"): on OK the layout and the parse locale are stored
// and the answer is true; on Cancel neither changes.
bool ChooseTradeFileFormat(QWidget* parent, const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                           std::uint32_t& lcid, std::uint32_t displayLcid);
