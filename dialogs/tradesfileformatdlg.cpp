#include "dialogs/tradesfileformatdlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "dialogs/datalabels.h"
#include "engine/model/tradefilereader.h"
#include "framework/columnwidths.h"
#include "framework/dataexchange.h"
#include "framework/dialogrunner.h"
#include "framework/helpwindow.h"
#include "framework/localelist.h"
#include "platform/uiservices.h"
#include "ui_tradesfileformatdlg.h"

namespace {
constexpr int kMinColumnWidth = 50;
constexpr int kSpinMin = 0;
constexpr int kSpinMax = 999;
// The preview reads this much of a file at most (thousands of lines): the dialog shows at once,
// whatever the file's size.
constexpr std::size_t kPreviewBytes = 1 << 20;
}  // namespace

TradesFileFormatDlg::TradesFileFormatDlg(const TradesFileFormatValues& values, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TradesFileFormatDlg>()),
      m_editor(values.path, values.format, values.useGiven, values.parseLcid),
      m_preview(new PreviewModel(this)),
      m_values(values) {
  m_ui->setupUi(this);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setWindowTitle(QString::fromStdString(m_editor.title()));
  m_preview->setDisplayLcid(values.displayLcid);
  std::string refusal;
  bool whole = true;
  std::optional<std::string> text = LoadTradeFileHead(values.path, kPreviewBytes, whole, &refusal);
  m_preview->setText(std::move(text), whole);
  if (!m_preview->hasText()) {
    // A file the reader refuses shows why instead of an empty table.
    auto* why = new QLabel(QString::fromStdString(refusal), this);
    why->setObjectName(QStringLiteral("previewRefusal"));
    why->setWordWrap(true);
    m_ui->mainLayout->insertWidget(m_ui->mainLayout->indexOf(m_ui->preview), why);
  } else if (!whole) {
    // Rows enough to choose a layout by; the rest of a large file is read once, at OK.
    auto* note = new QLabel(QStringLiteral("The preview shows the beginning of the file; all of it is read at OK."), this);
    note->setObjectName(QStringLiteral("previewPartial"));
    note->setWordWrap(true);
    m_ui->mainLayout->insertWidget(m_ui->mainLayout->indexOf(m_ui->preview), note);
  }
  m_ui->preview->setModel(m_preview);
  m_ui->preview->verticalHeader()->setDefaultSectionSize(m_ui->preview->fontMetrics().height() + 4);
  m_ui->preview->horizontalHeader()->setSectionsClickable(true);

  for (int i = 0; i < TradeFileLayoutEditor::kPresetCount; ++i)
    m_ui->presetCombo->addItem(QString::fromStdString(TradeFileLayoutEditor::PresetName(i)));
  m_ui->presetCombo->setCurrentIndex(m_editor.presetIndex());
  FillLocaleCombo(m_ui->localeCombo, m_editor.parseLcid());

  m_runPicker = [](DataLabels& picker) { return RunModal(picker) == QDialog::Accepted; };

  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &TradesFileFormatDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &TradesFileFormatDlg::reject);
  connect(m_ui->buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpFor(this); });
  connect(m_ui->preview->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TradesFileFormatDlg::onHeadingClicked);
  connect(m_ui->presetCombo, &QComboBox::activated, this, &TradesFileFormatDlg::onPresetActivated);
  connect(m_ui->localeCombo, &QComboBox::activated, this,
          [this](int index) { m_editor.setParseLcid(LocaleAtListIndex(index)); });
  connect(m_ui->skipFirstCheck, &QCheckBox::clicked, this, &TradesFileFormatDlg::onSkipFirstClicked);
  connect(m_ui->linesEdit, &QLineEdit::textEdited, this, &TradesFileFormatDlg::onLinesEdited);
  connect(m_ui->linesUp, &QToolButton::clicked, this, [this] { stepLines(1); });
  connect(m_ui->linesDown, &QToolButton::clicked, this, [this] { stepLines(-1); });
  connect(m_ui->mergeCheck, &QCheckBox::clicked, this, [this](bool on) {
    m_editor.setMerge(on);
    fillPreview();
  });
  connect(m_ui->percentCheck, &QCheckBox::clicked, this, [this](bool on) { m_editor.setPercent(on); });
  for (QCheckBox* box : {m_ui->tabCheck, m_ui->commaCheck, m_ui->spaceCheck, m_ui->semicolonCheck})
    connect(box, &QCheckBox::clicked, this, &TradesFileFormatDlg::onSeparatorClicked);

  loadControls();
  fillPreview();
}

TradesFileFormatDlg::~TradesFileFormatDlg() = default;

TradesFileFormatValues TradesFileFormatDlg::values() const {
  TradesFileFormatValues v = m_values;
  v.format = m_editor.saved();
  v.parseLcid = m_editor.parseLcid();
  return v;
}

void TradesFileFormatDlg::loadControls() {
  const TradeFileFormat& f = m_editor.working();
  m_ui->skipFirstCheck->setChecked(f.m_skipLines == 1);
  m_ui->linesEdit->setText(QString::number(f.m_linesToSkip));
  m_ui->mergeCheck->setChecked(f.m_mergeLines == 1);
  m_ui->percentCheck->setChecked(f.m_valuesInPercent == 1);
  m_ui->tabCheck->setChecked(f.m_tabSeparated == 1);
  m_ui->commaCheck->setChecked(f.m_commaSeparated == 1);
  m_ui->spaceCheck->setChecked(f.m_spaceSeparated == 1);
  m_ui->semicolonCheck->setChecked(f.m_semicolonSeparated == 1);
  const bool skip = f.m_skipLines == 1;
  m_ui->linesEdit->setEnabled(skip);
  m_ui->linesUp->setEnabled(skip);
  m_ui->linesDown->setEnabled(skip);
}

// The lines edit into the layout; false (value kept) when it does not hold an integer.
bool TradesFileFormatDlg::readLinesToSkip() {
  const auto v = ParseDialogInt(m_ui->linesEdit->text().toStdString());
  if (!v) return false;
  m_editor.setLinesToSkip(*v);
  return true;
}

void TradesFileFormatDlg::fillPreview() {
  if (!m_preview->hasText()) return;
  platform::WaitCursor wait;
  const bool skip = m_editor.working().m_skipLines == 1;
  m_ui->linesEdit->setEnabled(skip);
  m_ui->linesUp->setEnabled(skip);
  m_ui->linesDown->setEnabled(skip);

  // Columns keep their widths while the lines split at the same separators; split anew, a
  // column that held a whole line would otherwise stay as wide as that line and hide the others.
  char separators[5];
  m_editor.working().Separators(separators);
  const std::string split = separators;
  QHeaderView* header = m_ui->preview->horizontalHeader();
  std::vector<int> widths;
  if (split == m_previewSplit)
    for (int i = 0; i < header->count(); ++i) widths.push_back(header->sectionSize(i));
  m_previewSplit = split;
  const int before = m_editor.working().m_linesToSkip;
  m_preview->rebuild(m_editor.working());
  fitPreviewColumns(widths);
  // The clamped value goes back into the edit; the user's own typing is left alone otherwise.
  if (m_editor.working().m_linesToSkip != before)
    m_ui->linesEdit->setText(QString::number(m_editor.working().m_linesToSkip));
}

void TradesFileFormatDlg::fitPreviewColumns(const std::vector<int>& widths) {
  // The preview shows a few dozen lines: each column takes the width of its values there (the
  // line numbers down to the last) and of its heading, so that none shows only on hover, or
  // keeps the width it had when that is wider. A double click on a column's edge fits it to the
  // lines in view.
  constexpr int kMeasuredRows = 50;
  const int rows = m_preview->rowCount();
  const int columns = m_preview->columnCount();
  std::vector<QStringList> texts(static_cast<std::size_t>(columns));
  for (int r = 0; r < std::min(rows, kMeasuredRows); ++r)
    for (int c = 0; c < columns; ++c) texts[static_cast<std::size_t>(c)] << m_preview->index(r, c).data().toString();
  if (rows > 0 && columns > 0) texts[0] << m_preview->index(rows - 1, 0).data().toString();
  QHeaderView* header = m_ui->preview->horizontalHeader();
  for (int c = 0; c < columns; ++c) {
    const int before = static_cast<std::size_t>(c) < widths.size() ? widths[static_cast<std::size_t>(c)] : 0;
    header->resizeSection(c, std::max({kMinColumnWidth, before, header->sectionSizeHint(c),
                                       ColumnWidthForTexts(m_ui->preview, texts[static_cast<std::size_t>(c)])}));
  }
}

void TradesFileFormatDlg::onHeadingClicked(int section) {
  if (section < 1 || section > m_preview->fieldColumns()) return;
  const std::vector<int> codes = m_editor.pickerCodes();
  QStringList labels;
  for (int code : codes) labels << QString::fromStdString(TradeColumnPickerText(code));

  QHeaderView* header = m_ui->preview->horizontalHeader();
  const int rightEdge = header->sectionViewportPosition(section) + header->sectionSize(section);
  const QPoint topLeft = header->viewport()->mapToGlobal(QPoint(rightEdge, 0));

  // The picker is a modal window of its own, which keeps the rest of the dialog from input
  // while it shows. Disabling the dialog instead would disable the picker with it, as a child.
  DataLabels picker(labels, topLeft, this);
  const bool ok = m_runPicker(picker);
  if (ok && !codes.empty()) {
    const int code = codes[static_cast<std::size_t>(std::clamp(picker.chosen(), 0, static_cast<int>(codes.size()) - 1))];
    m_editor.assignLabel(section, code);
    m_preview->setColumnCode(section, code);
    // A column as wide as its values ("-250") is narrower than a heading such as "Profit/Loss".
    header->resizeSection(section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
  }
  m_ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(m_editor.okEnabled());
}

void TradesFileFormatDlg::onPresetActivated(int index) {
  m_editor.applyPreset(index);
  if (index == TradeFileLayoutEditor::kKestrow3) {
    const std::uint32_t lcid = m_editor.parseLcid();
    for (int i = 0; i < m_ui->localeCombo->count(); ++i)
      if (LocaleAtListIndex(i) == lcid) m_ui->localeCombo->setCurrentIndex(i);
  }
  loadControls();
  fillPreview();
}

void TradesFileFormatDlg::onSkipFirstClicked(bool on) {
  m_editor.setSkipFirst(on);
  const bool read = readLinesToSkip();
  if (!on || (read && m_editor.working().m_linesToSkip > 0)) fillPreview();
  m_ui->linesEdit->setEnabled(on);
  m_ui->linesUp->setEnabled(on);
  m_ui->linesDown->setEnabled(on);
}

void TradesFileFormatDlg::onLinesEdited() {
  // A value that does not read is reported at OK; a message at every keystroke would stop the
  // user while typing.
  if (readLinesToSkip() && m_editor.working().m_linesToSkip >= 0) fillPreview();
}

void TradesFileFormatDlg::stepLines(int step) {
  const int current = ParseDialogInt(m_ui->linesEdit->text().toStdString()).value_or(m_editor.working().m_linesToSkip);
  const int next = std::clamp(current + step, kSpinMin, kSpinMax);
  m_editor.setLinesToSkip(next);
  m_ui->linesEdit->setText(QString::number(next));
  fillPreview();
}

void TradesFileFormatDlg::onSeparatorClicked() {
  m_editor.setSeparator(TradeFileLayoutEditor::kTab, m_ui->tabCheck->isChecked());
  m_editor.setSeparator(TradeFileLayoutEditor::kComma, m_ui->commaCheck->isChecked());
  m_editor.setSeparator(TradeFileLayoutEditor::kSpace, m_ui->spaceCheck->isChecked());
  m_editor.setSeparator(TradeFileLayoutEditor::kSemicolon, m_ui->semicolonCheck->isChecked());
  fillPreview();
}

void TradesFileFormatDlg::accept() {
  DataExchange dx(DataExchange::Direction::Save);
  std::int32_t lines = m_editor.working().m_linesToSkip;
  dx.integer(m_ui->linesEdit, lines);
  if (dx.failed()) return;
  m_editor.setLinesToSkip(lines);
  m_editor.accept();
  QDialog::accept();
}

bool ChooseTradeFileFormat(QWidget* parent, const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                           std::uint32_t& lcid, std::uint32_t displayLcid) {
  TradesFileFormatDlg dialog({path, format, useGivenFormat, lcid, displayLcid}, parent);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  const TradesFileFormatValues chosen = dialog.values();
  format = chosen.format;
  lcid = chosen.parseLcid;
  return true;
}
