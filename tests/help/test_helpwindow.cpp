// The help window and its table of topics: every topic lands on a page that exists, the pages
// read in every visual style, and the window's own keys (Escape, find, index) work.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/menus.h"
#include "framework/applicationlook.h"
#include "platform/commandids.h"
#include "platform/commandtable.h"
#include "framework/helpkeys.h"
#include "framework/helptopics.h"
#include "framework/helpwindow.h"
#include "help/helpfixture.h"

using namespace helptest;

namespace {

// Drives the help window as a user would, through its actions, keys and child widgets found by
// object name, and checks the topic tables against the pages in the resources. IsHelpPlace serves
// the table tests, ReadShownPage measures colours for the style tests, and OpenFindBar hands the
// later find tests their widgets. All tests reach one window through free functions such as
// ShowHelpTopic, HelpWindow and HelpBrowser, so each shows a page before it fetches widgets.
// HelpWindowTest closes the window and restores the palette afterwards. Renaming a child such as
// "helpFindText" breaks the lookups here.
const QDir kHelp(QStringLiteral(":/help"));

// Gives bare file names without the folder, the form that ShowHelpTopic takes and ShownPage
// returns.
QStringList AllPages() { return kHelp.entryList({QStringLiteral("*.htm")}, QDir::Files); }

// A topic "page.htm#place" is a page of the help with that place in it.
::testing::AssertionResult IsHelpPlace(const QString& topic) {
  // "analysis_setup.htm#options" splits into "analysis_setup.htm" and "options"; without a '#' the
  // place is empty and the page alone is checked.
  const QString page = topic.section(QLatin1Char('#'), 0, 0);
  const QString place = topic.section(QLatin1Char('#'), 1);
  QFile file(kHelp.filePath(page));
  // An empty name is refused before opening, since the path would then be that of the help folder
  // itself.
  if (page.isEmpty() || !file.open(QIODevice::ReadOnly)) return ::testing::AssertionFailure() << "no page " << page.toStdString();
  // The place has to be written exactly as an anchor with a name and nothing else in the tag; an
  // id does not count.
  if (!place.isEmpty() && !QString::fromUtf8(file.readAll()).contains(QStringLiteral("<a name=\"%1\">").arg(place)))
    return ::testing::AssertionFailure() << page.toStdString() << " has no place " << place.toStdString();
  return ::testing::AssertionSuccess();
}

// Contrast of two colours as WCAG 2 defines it, from their relative luminance.
double Luminance(const QColor& c) {
  // Undoes the sRGB curve, so that the weights below apply to linear light: 0 gives 0, 255 gives
  // 1, and 128 gives about 0.216 rather than 0.5.
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so black has luminance 0 and white 1.
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter, since the lighter one is always put on top. The result
// runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
  // Starts above the highest possible contrast of 21, so the first visible text replaces it.
  double worst = 100;
  QString where;
  // Stays invalid when the page has no ordinary paragraph text; callers that rely on it assert
  // that first.
  QColor bodyText;
};

// The weakest contrast of any text of the shown page against what lies behind it: the browser's
// background, a shaded paragraph, or a shaded table cell.
Reading ReadShownPage() {
  QTextBrowser* browser = HelpBrowser();
  // Taken from the browser rather than the application, so that a window which missed a change of
  // style is caught.
  const QPalette palette = browser->palette();
  const QColor base = palette.color(QPalette::Base);
  const QColor plain = palette.color(QPalette::Text);
  Reading r;
  // The walk also passes through the blocks inside table cells, so tables need no loop of their
  // own.
  for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
    QColor behind = base;
    if (QTextTable* table = QTextCursor(block).currentTable()) {
      const QBrush cell = table->cellAt(block.position()).format().background();
      // An unset brush still returns a colour, so its style has to be tested before the colour is
      // used; the same holds for the brushes below.
      if (cell.style() != Qt::NoBrush) behind = cell.color();
    }
    // A paragraph's shade is painted over that of its cell and so replaces it.
    if (block.blockFormat().background().style() != Qt::NoBrush) behind = block.blockFormat().background().color();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Blanks show no letters, so their colour says nothing about how well the page reads.
      if (fragment.text().trimmed().isEmpty()) continue;
      const QTextCharFormat f = fragment.charFormat();
      const QColor text = f.foreground().style() != Qt::NoBrush ? f.foreground().color() : plain;
      // A background set on the characters themselves lies closest to the text and wins over
      // paragraph, cell and page.
      const QColor back = f.background().style() != Qt::NoBrush ? f.background().color() : behind;
      const double contrast = Contrast(text, back);
      if (contrast < r.worst) {
        r.worst = contrast;
        // The beginning of the text is enough to find the place from a failure message.
        r.where = fragment.text().left(40);
      }
      // Takes the first text that is no heading, link or table cell, as those can have colours of
      // their own; later text does not replace it.
      if (!r.bodyText.isValid() && block.blockFormat().headingLevel() == 0 && !f.isAnchor() && !QTextCursor(block).currentTable())
        r.bodyText = text;
    }
  }
  return r;
}

// Keeps the tests independent of each other: a help window left open or a style left applied would
// otherwise carry over into the next one.
class HelpWindowTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so tests can stop early without cleaning up.
  void TearDown() override {
    CloseHelp();
    QApplication::setPalette(m_palette);
  }
  // Read when the fixture is built, which is before the test body can apply another style.
  QPalette m_palette = QApplication::palette();
};

}  // namespace

TEST(HelpTopics, EveryWindowContextAndCommandTopicIsAPlaceInTheHelp) {
  // Collects what was seen so far; insert reports false on a duplicate, which is how the checks
  // below find a repeated key or context.
  std::set<int> contexts;
  std::set<std::string> keys;
  for (const WindowHelpTopic& t : WindowHelpTopics()) {
    SCOPED_TRACE(t.key);
    EXPECT_TRUE(IsHelpPlace(QString::fromLatin1(t.page)));
    EXPECT_TRUE(keys.insert(t.key).second) << "one topic per window";
    // A context of 0 means that the window has none, so it may occur more than once.
    if (t.context) { EXPECT_TRUE(contexts.insert(t.context).second) << "one window per help context"; }
  }
  for (const CommandHelpTopic& t : CommandHelpTopics()) {
    SCOPED_TRACE(t.command);
    EXPECT_TRUE(IsHelpPlace(QString::fromLatin1(t.page)));
  }
  // The results windows' contexts: the market system's 197 and the portfolio's 272.
  EXPECT_EQ(HelpTopicTitle(HelpPageForContext(197)), QStringLiteral("Performance Results"));
  EXPECT_EQ(HelpTopicTitle(HelpPageForContext(272)), QStringLiteral("Performance Results (Portfolio)"));
  // An unknown context has to give an empty page name, not some default page.
  EXPECT_TRUE(HelpPageForContext(12345).isEmpty());
}

TEST(HelpTopics, EveryCommandOfTheMenusAndToolbarsHasATopic) {
  std::vector<int> ids = menus::AllCommandIds();
  // The recently used files are a range of ids, with both ends included, and are added to those of
  // the menus and toolbars.
  for (int id = cmd::FileMruFirst; id <= cmd::FileMruLast; ++id) ids.push_back(id);
  for (int id : ids) {
    SCOPED_TRACE(id);
    SCOPED_TRACE(menus::Caption(id));
    const QString page = HelpPageForCommand(id);
    // Ends the test at the first command without a topic; the traces above name it by id and
    // caption.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(IsHelpPlace(page));
  }
}

TEST_F(HelpWindowTest, EveryPageReadsInEveryVisualStyle) {
  const QStringList pages = AllPages();
  // With an empty or nearly empty list the loops below would pass without having checked much.
  ASSERT_GT(pages.size(), 60);
  for (const commands::Command& style : commands::All()) {
    // The styles are recognised as the radio entries of the command table, so a radio command for
    // anything else would be applied here as a style too.
    if (style.check != commands::Check::Radio) continue;
    SCOPED_TRACE(style.caption);
    ApplyApplicationLook(style.id);
    QApplication::processEvents();  // the windows take the new palette from posted events
    const QColor base = QApplication::palette().color(QPalette::Base);
    for (const QString& page : pages) {
      SCOPED_TRACE(page.toStdString());
      ShowHelpTopic(page);
      // Otherwise the colours of the page shown before would be measured under the wrong name.
      ASSERT_EQ(ShownPage(), page);
      const Reading r = ReadShownPage();
      // 4.5 is the WCAG 2 minimum for text of normal size; here it is asked of headings as well.
      EXPECT_GE(r.worst, 4.5) << "\"" << r.where.toStdString() << "\"";
      // The body text is the style's own: light on the dark style, dark on the light ones.
      ASSERT_TRUE(r.bodyText.isValid());
      // Lightness runs from 0 to 255, and the two have to lie on opposite sides of the middle:
      // text 220 on base 30 compares true with true, text 0 on base 255 false with false, while
      // light on light fails.
      EXPECT_EQ(r.bodyText.lightness() > 128, base.lightness() < 128);
    }
  }
}

// Unlike the test above, the page is not loaded again after the change, so the open document
// itself has to be recoloured.
TEST_F(HelpWindowTest, APageOpenWhileTheStyleChangesTakesTheNewColours) {
  ApplyApplicationLook(cmd::AppLookWin2000);
  QApplication::processEvents();
  ShowHelpTopic(QStringLiteral("sizing_fixed_ratio.htm"));
  // Makes sure the text starts out dark; without that, light text at the end would not prove a
  // change.
  ASSERT_LT(ReadShownPage().bodyText.lightness(), 128);
  ApplyApplicationLook(cmd::AppLookBlack);
  QApplication::processEvents();
  const Reading r = ReadShownPage();
  EXPECT_GE(r.worst, 4.5) << "\"" << r.where.toStdString() << "\"";
  EXPECT_GT(r.bodyText.lightness(), 128);
}

TEST_F(HelpWindowTest, EscapeLeavesTheFindBarFirstThenClosesTheWindow) {
  ShowHelpTopic(QStringLiteral("sizing_methods.htm"));
  QWidget* window = HelpWindow();
  ASSERT_TRUE(HelpShown());
  auto* findText = window->findChild<QLineEdit*>(QStringLiteral("helpFindText"));
  ASSERT_TRUE(findText);
  // The bar is opened through its action, as a menu or toolbar would do it.
  window->findChild<QAction*>(QStringLiteral("helpFind"))->trigger();
  EXPECT_TRUE(findText->isVisible());
  QTest::keyClick(findText, Qt::Key_Escape);
  EXPECT_FALSE(findText->isVisible());
  EXPECT_TRUE(HelpShown());
  // The key now goes to the page, since the bar is hidden; the same key this time closes the
  // window.
  QTest::keyClick(HelpBrowser(), Qt::Key_Escape);
  EXPECT_FALSE(HelpShown());
}

TEST_F(HelpWindowTest, FindSelectsEachPlaceInTurnAndSaysWhenThereIsNone) {
  ShowHelpTopic(QStringLiteral("sizing_methods.htm"));
  QWidget* window = HelpWindow();
  window->findChild<QAction*>(QStringLiteral("helpFind"))->trigger();
  auto* findText = window->findChild<QLineEdit*>(QStringLiteral("helpFindText"));
  auto* status = window->findChild<QLabel*>(QStringLiteral("helpFindStatus"));
  // The search follows each letter typed, so a match is selected before Enter is pressed.
  QTest::keyClicks(findText, QStringLiteral("margin"));
  // textCursor returns a copy, so this one keeps the first match while the browser moves on.
  const QTextCursor first = HelpBrowser()->textCursor();
  EXPECT_EQ(first.selectedText().toLower(), QStringLiteral("margin"));
  QTest::keyClick(findText, Qt::Key_Return);
  const QTextCursor second = HelpBrowser()->textCursor();
  EXPECT_EQ(second.selectedText().toLower(), QStringLiteral("margin"));
  // A cursor's position is the end of its selection here, so a greater value means a later place
  // on the page.
  EXPECT_GT(second.position(), first.position());
  QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("helpFindPrevious")), Qt::LeftButton);
  EXPECT_EQ(HelpBrowser()->textCursor().position(), first.position());
  EXPECT_TRUE(status->text().isEmpty());
  // Typing appends, so the old words have to go first.
  findText->clear();
  QTest::keyClicks(findText, QStringLiteral("no such words here"));
  EXPECT_EQ(status->text(), QStringLiteral("Not found"));
  QTest::keyClick(findText, Qt::Key_Escape);
  EXPECT_FALSE(findText->isVisible());
}

namespace {

// The widgets belong to the help window; the struct just points to them and must not outlive it.
struct FindBar {
  QLineEdit* text;
  QLabel* status;
  QListWidget* pages;
  QWidget* otherPages;
};

// A page has to be shown first, as the window is used without a check.
FindBar OpenFindBar() {
  QWidget* window = HelpWindow();
  window->findChild<QAction*>(QStringLiteral("helpFind"))->trigger();
  // The values follow the order of the fields in FindBar; the middle two aside, swapped names
  // would still find widgets of a wrong kind or none.
  return {window->findChild<QLineEdit*>(QStringLiteral("helpFindText")),
          window->findChild<QLabel*>(QStringLiteral("helpFindStatus")),
          window->findChild<QListWidget*>(QStringLiteral("helpFindPages")),
          window->findChild<QWidget*>(QStringLiteral("helpFindAllPages"))};
}

// Returns what the user reads in the list; the file name of each page is kept apart, under
// Qt::UserRole.
QStringList ListedTitles(const QListWidget* list) {
  QStringList titles;
  for (int i = 0; i < list->count(); ++i) titles << list->item(i)->text();
  return titles;
}

}  // namespace

TEST_F(HelpWindowTest, AfterNotFoundTheOldMatchIsNoLongerMarked) {
  ShowHelpTopic(QStringLiteral("sizing_methods.htm"));
  const FindBar bar = OpenFindBar();
  QTest::keyClicks(bar.text, QStringLiteral("margin"));
  // Without a match to begin with, the check that the selection is gone would prove nothing.
  ASSERT_TRUE(HelpBrowser()->textCursor().hasSelection());
  // These letters are added to those already there, so the search is for "marginqqzz", and four
  // Backspaces lead back to "margin".
  QTest::keyClicks(bar.text, QStringLiteral("qqzz"));
  EXPECT_EQ(bar.status->text(), QStringLiteral("Not found"));
  EXPECT_FALSE(HelpBrowser()->textCursor().hasSelection()) << "the old match still looks found";
  // Taking the letters back finds the same place again.
  for (int i = 0; i < 4; ++i) QTest::keyClick(bar.text, Qt::Key_Backspace);
  EXPECT_EQ(HelpBrowser()->textCursor().selectedText().toLower(), QStringLiteral("margin"));
  EXPECT_TRUE(bar.status->text().isEmpty());
}

TEST_F(HelpWindowTest, TextThatIsNotOnThePageListsTheOtherPagesThatHoldIt) {
  ShowHelpTopic(QStringLiteral("keyboard.htm"));
  const FindBar bar = OpenFindBar();
  QTest::keyClicks(bar.text, QStringLiteral("pessimistic return"));
  // This wording is for text that other pages hold; when no page has it, the status is plain "Not
  // found", as checked at the end.
  EXPECT_EQ(bar.status->text(), QStringLiteral("Not found on this page"));
  ASSERT_TRUE(bar.pages->isVisible());
  const QStringList titles = ListedTitles(bar.pages);
  EXPECT_TRUE(titles.contains(QStringLiteral("Performance Report"))) << titles.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(titles.contains(QStringLiteral("Keyboard Shortcuts")));

  // A click on a page shows it with the first place selected; Enter then goes on within it.
  QListWidgetItem* report = bar.pages->findItems(QStringLiteral("Performance Report"), Qt::MatchExactly).value(0);
  // The click goes to the viewport because the items are drawn there and visualItemRect gives its
  // coordinates.
  QTest::mouseClick(bar.pages->viewport(), Qt::LeftButton, {}, bar.pages->visualItemRect(report).center());
  EXPECT_EQ(ShownPage(), QStringLiteral("performance_report.htm"));
  const QTextCursor first = HelpBrowser()->textCursor();
  EXPECT_EQ(first.selectedText().toLower(), QStringLiteral("pessimistic return"));
  // A new cursor stands at the start of the document, so find gives the first match, whatever the
  // browser has selected.
  QTextCursor before(HelpBrowser()->document());
  EXPECT_TRUE(HelpBrowser()->document()->find(QStringLiteral("pessimistic return"), before).position() == first.position())
      << "not the first place of the page";
  EXPECT_TRUE(bar.pages->isVisible()) << "the list stays for the next page";

  // From the keyboard: down the list and Enter.
  bar.pages->setFocus();
  const int row = bar.pages->currentRow();
  ASSERT_GT(bar.pages->count(), 1);
  // Picks a row other than the current one, so that Enter has to lead to another page; this is why
  // the list needs more than one entry.
  bar.pages->setCurrentRow(row == 0 ? 1 : 0);
  const QString chosen = bar.pages->currentItem()->data(Qt::UserRole).toString();
  QTest::keyClick(bar.pages, Qt::Key_Return);
  EXPECT_EQ(ShownPage(), chosen);
  EXPECT_EQ(HelpBrowser()->textCursor().selectedText().toLower(), QStringLiteral("pessimistic return"));

  // Words that no page holds: nothing is listed.
  bar.text->clear();
  QTest::keyClicks(bar.text, QStringLiteral("no such words here"));
  EXPECT_EQ(bar.status->text(), QStringLiteral("Not found"));
  EXPECT_FALSE(bar.pages->isVisible());
}

TEST_F(HelpWindowTest, OtherPagesListsThePagesBesideTheOpenOneAndEscapeClosesTheList) {
  ShowHelpTopic(QStringLiteral("sizing_kelly.htm"));
  const FindBar bar = OpenFindBar();
  QTest::keyClicks(bar.text, QStringLiteral("Kelly"));
  EXPECT_TRUE(HelpBrowser()->textCursor().hasSelection());
  // The list opens by itself just when the page lacks the text; here it takes the button.
  EXPECT_FALSE(bar.pages->isVisible()) << "found on the page: no list";
  QTest::mouseClick(bar.otherPages, Qt::LeftButton);
  ASSERT_TRUE(bar.pages->isVisible());
  const QStringList titles = ListedTitles(bar.pages);
  EXPECT_TRUE(titles.contains(QStringLiteral("Position Sizing Methods"))) << titles.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(titles.contains(HelpBrowser()->documentTitle()));
  // Pressed in the list, Escape closes the whole find bar but leaves the window open.
  QTest::keyClick(bar.pages, Qt::Key_Escape);
  EXPECT_FALSE(bar.text->isVisible());
  EXPECT_TRUE(HelpShown());
  // Opened again, the bar shows no old list.
  const FindBar again = OpenFindBar();
  EXPECT_FALSE(again.pages->isVisible());
  QTest::keyClick(again.text, Qt::Key_Escape);
}

TEST_F(HelpWindowTest, ContentsIndexAndLinksWithAPlaceMoveThroughTheHelp) {
  ShowHelpTopic(QStringLiteral("sizing_kelly.htm"));
  QWidget* window = HelpWindow();
  window->findChild<QAction*>(QStringLiteral("helpIndex"))->trigger();
  EXPECT_EQ(ShownTitle(), QStringLiteral("Help Index"));
  // A link to a place of another page shows that page scrolled to the place.
  ShowHelpTopic(QStringLiteral("help_index.htm"));
  HelpBrowser()->resize(400, 200);
  // Emitting the signal stands in for a click on a link, so the test does not depend on where a
  // link is drawn. ShownPage then gives the page without its place.
  Q_EMIT HelpBrowser()->anchorClicked(QUrl(QStringLiteral("analysis_setup.htm#options")));
  EXPECT_EQ(ShownPage(), QStringLiteral("analysis_setup.htm"));
  // Back returns to the index page, which shows that following a link is entered in the history
  // like any other move.
  window->findChild<QAction*>(QStringLiteral("helpBack"))->trigger();
  EXPECT_EQ(ShownPage(), QStringLiteral("help_index.htm"));
  window->findChild<QAction*>(QStringLiteral("helpForward"))->trigger();
  EXPECT_EQ(ShownPage(), QStringLiteral("analysis_setup.htm"));
  window->findChild<QAction*>(QStringLiteral("helpContents"))->trigger();
  EXPECT_EQ(ShownPage(), QStringLiteral("index.htm"));
}

TEST_F(HelpWindowTest, F1InAModalDialogShowsItsTopicInAWindowThatCanBeUsedAndEscapeReturns) {
  InstallHelpKeys();
  QDialog dialog;
  // The dialog is tied to its topic by this object name; it has no title or other content that
  // could identify it.
  dialog.setObjectName(QStringLiteral("TradeRisksDialog"));
  auto* edit = new QLineEdit(&dialog);
  (new QVBoxLayout(&dialog))->addWidget(edit);
  bool helpWasModal = false;
  QString title;
  // exec blocks until the dialog closes, so the steps are queued beforehand and run inside its
  // event loop. They store their results for the checks after exec.
  QTimer::singleShot(0, &dialog, [&] {
    QTest::keyClick(edit, Qt::Key_F1);
    title = ShownTitle();
    // Shown over a modal dialog, the help is modal itself: it is not blocked by the dialog.
    helpWasModal = HelpWindow()->isModal() && HelpWindow()->windowModality() == Qt::ApplicationModal;
    QWidget* help = HelpWindow();
    // Escape goes to the widget with the focus, as a real key would, or to the window itself when
    // none has it.
    QTest::keyClick(help->focusWidget() ? help->focusWidget() : help, Qt::Key_Escape);
    // Ends exec; without it the test would hang.
    dialog.reject();
  });
  dialog.exec();
  EXPECT_EQ(title, QStringLiteral("Trade Risks"));
  EXPECT_TRUE(helpWasModal);
  EXPECT_FALSE(HelpShown());
  // Opened again without a modal dialog, the help window does not block the program.
  ShowHelpTopic(QStringLiteral("index.htm"));
  // The modality set for the dialog must not stick to the window, which is used again here.
  EXPECT_EQ(HelpWindow()->windowModality(), Qt::NonModal);
}

TEST_F(HelpWindowTest, ShiftF1ThenAClickShowsTheTopicOfTheCommandOrWindowClickedAndEscapeCancels) {
  InstallHelpKeys();
  QWidget window;
  window.setObjectName(QStringLiteral("TradeSizeDialog"));
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new QToolBar(&window);
  QAction* sizing = bar->addAction(QStringLiteral("Position Sizing"));
  // The command id in the action's data is what leads from a clicked button to its topic.
  sizing->setData(cmd::PositionSizing);
  // Has no object name, so a click on it has to fall back to the topic of the window around it.
  auto* field = new QLineEdit(&window);
  layout->addWidget(bar);
  layout->addWidget(field);
  window.show();

  QTest::keyClick(field, Qt::Key_F1, Qt::ShiftModifier);
  // Stops before the next line reads the shape through a null pointer.
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
  QTest::mouseClick(bar->widgetForAction(sizing), Qt::LeftButton);
  EXPECT_EQ(ShownTitle(), QStringLiteral("Position Sizing"));
  // One click ends the mode, and the ordinary cursor comes back with it.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  CloseHelp();
  // Enters the same mode without the keyboard, as a menu command could.
  StartContextHelp();
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_EQ(ShownTitle(), QStringLiteral("Trade Size"));

  CloseHelp();
  StartContextHelp();
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_FALSE(HelpShown()) << "after Escape a click is an ordinary click";
}
