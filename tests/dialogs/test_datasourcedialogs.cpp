// The data-source and file-creation dialogs on screen (offscreen).
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/opentextfilesdlg.h"
#include "dialogs/setuptradesdlg.h"
#include "support/recordinguiservices.h"

TEST(OpenTextFilesDlg, OkHandsBackTheChoicesAndClosingIsCancel) {
  OpenTextFilesDlg dlg;
  dlg.show();
  auto* separate = dlg.findChild<QRadioButton*>("separateRadio");
  auto* combine = dlg.findChild<QRadioButton*>("combineRadio");
  auto* portfolio = dlg.findChild<QCheckBox*>("portfolioCheck");
  auto* buttons = dlg.findChild<QDialogButtonBox*>("buttons");
  // findChild returns null when no child has that type and object name, so the test stops here
  // rather than dereference a null pointer below.
  ASSERT_TRUE(separate && combine && portfolio && buttons);
  EXPECT_TRUE(separate->isChecked());
  EXPECT_EQ(buttons->buttons().size(), 1);  // OK only

  QTest::mouseClick(portfolio, Qt::LeftButton);
  QTest::mouseClick(combine, Qt::LeftButton);
  EXPECT_TRUE(portfolio->isEnabled());  // no rules between the controls
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.values().mode, 1);
  EXPECT_EQ(dlg.values().createPortfolio, 1);

  // A fresh dialog is needed because the first one already carries the Accepted result. QDialog
  // itself turns Escape into a rejection.
  OpenTextFilesDlg closed;
  closed.show();
  QTest::keyClick(&closed, Qt::Key_Escape);
  EXPECT_EQ(closed.result(), QDialog::Rejected);
}

TEST(SetupTradesDlg, SelectingAFileEnablesOkAndTheLayoutButtonAndComesBackInTheValues) {
  RecordingUiServices ui;
  // The two locales differ on purpose, so that the checks below can tell which one went where. No
  // path is set, which is why the dialog starts with its hint text and both buttons disabled.
  SetupTradesValues unlinked;
  unlinked.parseLcid = 0x0409;
  unlinked.displayLcid = 0x0407;
  SetupTradesDlg dlg(unlinked);
  dlg.show();
  auto* path = dlg.findChild<QLineEdit*>("pathEdit");
  auto* edit = dlg.findChild<QPushButton*>("editFormatButton");
  auto* ok = dlg.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
  EXPECT_EQ(path->text(), "Use Select New File button to select file of trade data");
  EXPECT_TRUE(path->isReadOnly());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(ok->isEnabled());

  const std::string csv = std::string(QVX_SOURCE_DIR) + "/examples/es-futures-default.csv";
  // The click below runs its handler before it returns, so the file choice and the layout answer
  // must both be scripted first.
  ui.scriptFileChoice(csv);
  TradeFileFormat layout;
  layout.SetDefault();
  ui.scriptTradeFileFormat(layout, 0x0809);
  QTest::mouseClick(dlg.findChild<QPushButton*>("selectButton"), Qt::LeftButton);
  EXPECT_EQ(path->text().toStdString(), csv);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(ok->isEnabled());
  ASSERT_EQ(ui.formatRequests.size(), 1u);
  // The request carries the display locale given to the constructor, 0x0407. The 0x0809 scripted
  // as the answer comes back as parseLcid and replaces the initial 0x0409.
  EXPECT_EQ(ui.formatRequests[0].displayLcid, 0x0407u);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.values().dataSource, 1);
  EXPECT_EQ(dlg.values().path, csv);
  EXPECT_EQ(dlg.values().parseLcid, 0x0809u);
}

TEST(SetupTradesDlg, ALinkedXmlFileOpensWithOkButNoLayoutToEdit) {
  // Nothing is clicked in this test: the state comes from the constructor values alone. A linked
  // path is enough for OK, whereas the layout button, enabled above for a .csv file, stays
  // disabled for this .xml one.
  SetupTradesValues linked;
  linked.dataSource = 1;
  linked.path = std::string(QVX_SOURCE_DIR) + "/examples/cl-executions.xml";
  linked.fileHasData = 1;
  SetupTradesDlg dlg(linked);
  dlg.show();
  EXPECT_EQ(dlg.findChild<QLineEdit*>("pathEdit")->text().toStdString(), linked.path);
  EXPECT_FALSE(dlg.findChild<QPushButton*>("editFormatButton")->isEnabled());
  EXPECT_TRUE(dlg.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->isEnabled());
}
