// The splash, welcome and about windows, the help window, and the desktop integration files.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplashScreen>
#include <QTest>
#include <QTextBrowser>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/aboutdialog.h"
#include "app/application.h"
#include "app/introhelpdlg.h"
#include "app/splashwindow.h"
#include "framework/helpwindow.h"

namespace {

// Tests the splash, welcome, about and help windows one by one, without starting the whole
// application, and then checks the help pages and the desktop files against the program's own
// tables. Splash and help windows are created inside the code under test, so the helpers find them
// among the application's top level widgets by object name and type, and give null when there is
// none. Windows may be deleted with a delay, so a test flushes pending deletions before it checks
// that one has gone or has stayed.
template <typename T = QWidget>
T* TopLevel(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == objectName)
      if (auto* typed = qobject_cast<T*>(widget))
        return typed;
  return nullptr;
}

// Objects given to deleteLater() wait for an event loop, and processEvents() alone does not delete
// them. Sending the deferred delete events by hand does it at once.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Gives null as long as no help window exists, so tests check it before they use the browser.
QTextBrowser* HelpBrowser() {
  QWidget* window = TopLevel(QStringLiteral("helpWindow"));
  return window ? window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser")) : nullptr;
}

// Needs an open help window. Keeps what follows the last slash: /help/index.htm gives index.htm,
// and a path without a slash stays whole because -1 + 1 is 0.
QString ShownPage() {
  const QString path = HelpBrowser()->source().path();
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Every text a user reads on a dialog: labels and button captions.
std::set<QString> TextsOf(const QWidget& dialog) {
  // Equal texts fall together in the set, so a count of 1 means that the text is present, not that
  // it appears just once.
  std::set<QString> texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    texts.insert(label->text());
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    texts.insert(button->text());
  return texts;
}

QPoint Centre(const QRect& r) { return r.center(); }

// --- Splash ------------------------------------------------------------------------------------

TEST(SplashWindow, ShowsItsPictureCentredAndIsNeverMadeTwice) {
  SplashWindow splash;
  // Far longer than the test takes, so the splash cannot time out before the checks.
  splash.m_nDuration = 600000;
  ASSERT_TRUE(splash.Create(nullptr));
  auto* window = TopLevel<QSplashScreen>(QStringLiteral("splashWindow"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(splash.IsWindowVisible());
  EXPECT_EQ(window->size(), QSize(498, 341));
  // Compared in device independent units: on a screen with a pixel ratio of 2 the same picture
  // would hold 996 by 682 pixels.
  EXPECT_EQ(window->pixmap().deviceIndependentSize().toSize(), QSize(498, 341));
  const QPoint screenCentre = Centre(QGuiApplication::primaryScreen()->availableGeometry());
  // The distance is the horizontal plus the vertical offset, so one pixel off in both directions
  // still passes. Centres are whole pixels, and odd and even sizes cannot match exactly.
  EXPECT_LE((Centre(window->geometry()) - screenCentre).manhattanLength(), 2);

  EXPECT_FALSE(splash.Create(nullptr)) << "a second window while the first is up";
  splash.Destroy();
  EXPECT_FALSE(splash.IsWindowVisible());
  EXPECT_FALSE(splash.Create(nullptr)) << "the splash is not made again after it went";
  // Needed before the search below, which would otherwise still find a window that only waits for
  // its deletion.
  FlushDeletes();
  EXPECT_EQ(TopLevel(QStringLiteral("splashWindow")), nullptr);
}

TEST(SplashWindow, CentresOverAVisibleOwnerAndIsSkippedWhenDisabled) {
  QWidget owner;
  // Placed off the screen's centre on most screens, so that centring over the owner differs from
  // centring on the screen.
  owner.setGeometry(40, 60, 900, 700);
  owner.show();
  {
    // Lives only in this block: its destructor, not a call of Destroy(), has to remove the window.
    SplashWindow splash;
    splash.m_nDuration = 600000;
    ASSERT_TRUE(splash.Create(&owner));
    auto* window = TopLevel<QSplashScreen>(QStringLiteral("splashWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_LE((Centre(window->geometry()) - Centre(owner.frameGeometry())).manhattanLength(), 2);
  }
  FlushDeletes();
  EXPECT_EQ(TopLevel(QStringLiteral("splashWindow")), nullptr) << "the object takes its window along";

  SplashWindow disabled;
  disabled.m_bEnabled = 0;
  // A disabled splash reports failure even with a visible owner, and makes no window at all.
  EXPECT_FALSE(disabled.Create(&owner));
  EXPECT_FALSE(disabled.IsWindowVisible());
  EXPECT_EQ(TopLevel(QStringLiteral("splashWindow")), nullptr);
}

TEST(SplashWindow, GoesAfterItsTimeOrAtAClickOrKeyAndTheObjectSurvives) {
  // Each way of dismissal runs on a splash of its own, since one object makes its window only
  // once.
  enum class Dismiss { Timer, LeftClick, RightClick, MiddleClick, Key, KeyElsewhere };
  const struct {
    Dismiss how;
    const char* name;
  } cases[] = {{Dismiss::Timer, "timer"},
               {Dismiss::LeftClick, "left click"},
               {Dismiss::RightClick, "right click"},
               {Dismiss::MiddleClick, "middle click"},
               {Dismiss::Key, "key"},
               {Dismiss::KeyElsewhere, "key typed into another window"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SplashWindow splash;
    // Only the timer case gets a short time. In the others the splash could not go by itself, so
    // its end must come from the click or key.
    splash.m_nDuration = c.how == Dismiss::Timer ? 1 : 600000;
    ASSERT_TRUE(splash.Create(nullptr));
    // A QPointer turns null when its window is deleted, so it can be asked afterwards where a
    // plain pointer would dangle.
    QPointer<QSplashScreen> window = TopLevel<QSplashScreen>(QStringLiteral("splashWindow"));
    ASSERT_FALSE(window.isNull());
    switch (c.how) {
      case Dismiss::Timer:
        // Runs the event loop so the timer can fire, and returns as soon as the splash has gone;
        // the 30 seconds are only the upper limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.IsWindowVisible(); }, 30000));
        break;
      case Dismiss::LeftClick:
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(100, 100));
        break;
      case Dismiss::RightClick:
        QTest::mouseClick(window, Qt::RightButton, {}, QPoint(10, 300));
        break;
      case Dismiss::MiddleClick:
        QTest::mouseClick(window, Qt::MiddleButton, {}, QPoint(400, 20));
        break;
      case Dismiss::Key:
        QTest::keyClick(window, Qt::Key_Space);
        break;
      case Dismiss::KeyElsewhere: {
        // The splash never takes the keyboard: the key goes where it was typed.
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        // A separate window stands for the rest of the program. The key must arrive there as text
        // and still dismiss the splash, so the splash may not swallow it.
        QLineEdit edit;
        edit.show();
        QTest::keyClick(&edit, Qt::Key_A);
        EXPECT_EQ(edit.text(), QStringLiteral("a"));
        break;
      }
    }
    // Hidden at once in each case, while the deletion of the window may still be pending until the
    // flush.
    EXPECT_FALSE(splash.IsWindowVisible());
    FlushDeletes();
    EXPECT_TRUE(window.isNull()) << "the window is gone";
    splash.Destroy();  // the object outlives its window: later calls are harmless
    EXPECT_FALSE(splash.IsWindowVisible());
  }
}

TEST(SplashWindow, StaysUpUntilItsTimeWithoutInput) {
  SplashWindow splash;
  splash.m_nDuration = 600000;
  ASSERT_TRUE(splash.Create(nullptr));
  // Gives events left over from creating and showing the window a chance to run; none of them may
  // count as input that dismisses the splash.
  QApplication::processEvents();
  FlushDeletes();
  EXPECT_TRUE(splash.IsWindowVisible());
}

// --- Welcome -----------------------------------------------------------------------------------

TEST(WelcomeWindow, ShowsItsTopicsOnWhiteWithCloseAsDefault) {
  // Both starting values are tried, so the check box must follow the constructor argument and not
  // a fixed default.
  for (bool noStartHelp : {false, true}) {
    IntroHelpDlg dialog(noStartHelp);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Welcome"));
    EXPECT_EQ(dialog.noStartHelp(), noStartHelp);
    EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("noStartHelpCheck"))->isChecked(), noStartHelp);
  }
  IntroHelpDlg dialog(false);
  const std::set<QString> texts = TextsOf(dialog);
  for (const char* text :
       {"Quick Start", "Follow these steps to get started quickly with Qvexian", "Data Input",
        "Learn how to get your trade data into QVX", "Examples",
        "Learn how to use QVX from the sample files included with the program",
        "To view this screen at any time, select \"Getting Started Screen\" from the View menu",
        "Don't display this window at startup", "Close"})
    EXPECT_EQ(texts.count(QString::fromUtf8(text)), 1u) << text;
  // As the default button it also answers the Enter key.
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->isDefault());
  EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("bannerLabel"))->pixmap().size(), QSize(496, 74));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("stripLabel"))->pixmap().size(), QSize(57, 246));
}

TEST(WelcomeWindow, TickedChoiceCountsOnlyWhenClosedWithClose) {
  // The columns are the way of closing, the stored value before and the one expected after.
  // Ticking and pressing Close turns 0 into 1; with Esc the old value stays, whether it was 0 or
  // 1.
  const struct {
    bool closeWithButton;
    int startHelpBefore;
    int startHelpAfter;
  } cases[] = {{true, 0, 1}, {false, 0, 0}, {false, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closeWithButton ? "Close" : "Esc");
    IntroHelpDlg dialog(c.startHelpBefore != 0);
    dialog.show();
    auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("noStartHelpCheck"));
    // Always the opposite of the starting state: 0 is ticked and 1 is unticked. In the last case
    // the box is therefore unticked, yet Esc keeps the 1.
    check->setChecked(c.startHelpBefore == 0);  // the user changes the choice
    if (c.closeWithButton)
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    else
      QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.closeWithButton ? QDialog::Accepted : QDialog::Rejected);
    // The dialog only works out the new value from its result and the old value; here nothing is
    // stored.
    EXPECT_EQ(dialog.startHelpAfter(dialog.result(), c.startHelpBefore), c.startHelpAfter);
  }
}

TEST(WelcomeWindow, TopicButtonsOpenTheirHelpPageAndLeaveTheWindowOpen) {
  const struct {
    const char* button;
    const char* page;
  } cases[] = {{"quickStartButton", "quick_steps.htm"},
               {"dataInputButton", "data_importing.htm"},
               {"examplesButton", "start_sample.htm"}};
  // One dialog serves the three buttons, so each click also shows that the one before left it
  // usable.
  IntroHelpDlg dialog(false);
  dialog.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromUtf8(c.button)), Qt::LeftButton);
    // Stops here if no help came up, because ShownPage() reads the browser without a check.
    ASSERT_NE(HelpBrowser(), nullptr);
    EXPECT_TRUE(TopLevel(QStringLiteral("helpWindow"))->isVisible());
    EXPECT_EQ(ShownPage(), QString::fromUtf8(c.page));
    EXPECT_EQ(HelpBrowser()->documentTitle(), HelpTopicTitle(QString::fromUtf8(c.page)));
    EXPECT_TRUE(dialog.isVisible());
  }
  dialog.close();
  // If the help window belonged to the dialog or were deleted with it, it would be gone after
  // this.
  FlushDeletes();
  EXPECT_NE(HelpBrowser(), nullptr) << "help stays open after the welcome window closed";
}

// --- About -------------------------------------------------------------------------------------

TEST(AboutBox, ShowsNameVersionEditionAndLinksToTheMakerSite) {
  AboutDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About QVX"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("editionLabel"))->text(),
            QStringLiteral("Linux 64-bit Edition"));
  const std::set<QString> texts = TextsOf(dialog);
  for (const char* text : {"Qvexian", "Version 3.5.0", "Linux 64-bit Edition", "Veltrosin Software",
                           "For help using this program, press F1."})
    EXPECT_EQ(texts.count(QString::fromUtf8(text)), 1u) << text;
  EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());

  auto* link = dialog.findChild<QLabel*>(QStringLiteral("linkLabel"));
  ASSERT_NE(link, nullptr);
  // With this set, the label itself hands a clicked link to the desktop, so the test reads the
  // address instead of clicking.
  EXPECT_TRUE(link->openExternalLinks());
  EXPECT_EQ(link->toolTip(), QStringLiteral("Visit Veltrosin Software"));
  // The capture takes what stands between the quotes of href, which is the address without the
  // markup around it.
  const QRegularExpression anchor(QStringLiteral("href=\"([^\"]+)\""));
  const QRegularExpressionMatch href = anchor.match(link->text());
  ASSERT_TRUE(href.hasMatch());
  EXPECT_EQ(href.captured(1), QStringLiteral("https://www.example.com/"));

  dialog.show();
  // The OK button is found through its standard role, so its caption may be translated.
  QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// --- Help --------------------------------------------------------------------------------------

TEST(HelpWindow, EachTopicNameShowsItsPageInOneReusedWindow) {
  // Each row gives the name asked for, then the page and title expected. An empty or unknown name
  // falls back to the index, and so does a path or address, even one that leads to an existing
  // page such as ../help/quick_steps.htm: only plain page names count.
  const struct {
    const char* name;
    const char* page;
    const char* title;
  } cases[] = {
      {"quick_steps.htm", "quick_steps.htm", "Quick Start"},
      {"data_importing.htm", "data_importing.htm", "Getting Your Trade Data into QVX"},
      {"start_sample.htm", "start_sample.htm", "Learning from the Sample Files"},
      {"index.htm", "index.htm", "QVX Help"},
      {"", "index.htm", "QVX Help"},
      {"no_such_topic.htm", "index.htm", "QVX Help"},
      {"../help/quick_steps.htm", "index.htm", "QVX Help"},
      {"qrc:/help/quick_steps.htm", "index.htm", "QVX Help"},
      {"/etc/hostname", "index.htm", "QVX Help"},
  };
  // Remembers the window of the first row; later rows compare with it, so a window made anew for a
  // topic would fail.
  QWidget* first = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHelpTopic(QString::fromUtf8(c.name));
    QWidget* window = TopLevel(QStringLiteral("helpWindow"));
    ASSERT_NE(window, nullptr);
    if (!first)
      first = window;
    EXPECT_EQ(window, first) << "one help window, reused";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ShownPage(), QString::fromUtf8(c.page));
    EXPECT_EQ(HelpBrowser()->documentTitle(), QString::fromUtf8(c.title));
    // The title lookup must use the same fallback as the window: no_such_topic.htm gives the title
    // of the index.
    EXPECT_EQ(HelpTopicTitle(QString::fromUtf8(c.name)), QString::fromUtf8(c.title));
    EXPECT_TRUE(window->windowTitle().endsWith(QString::fromUtf8(c.title)));
  }
  int helpWindows = 0;
  // Each comparison adds 0 or 1, which counts the help windows, hidden ones included.
  for (QWidget* widget : QApplication::topLevelWidgets())
    helpWindows += widget->objectName() == QStringLiteral("helpWindow");
  EXPECT_EQ(helpWindows, 1);
}

TEST(HelpWindow, FollowsItsOwnLinksButNothingOutside) {
  ShowHelpTopic(QStringLiteral("index.htm"));
  QTextBrowser* browser = HelpBrowser();
  ASSERT_NE(browser, nullptr);
  // Emitting the signal stands for a click, without having to find where the link is drawn.
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("data_importing.htm")));
  EXPECT_EQ(ShownPage(), QStringLiteral("data_importing.htm"));
  // The last address lies in the program's own resources but outside the help, so being built in
  // is not enough to be followed.
  for (const char* outside : {"https://www.example.com/", "file:///etc/hostname", "mailto:help@example.com",
                              "qrc:/pictures/splash.png"}) {
    SCOPED_TRACE(outside);
    Q_EMIT browser->anchorClicked(QUrl(QString::fromUtf8(outside)));
    EXPECT_EQ(ShownPage(), QStringLiteral("data_importing.htm"));
  }
  // One step back reaches the index, so the refused links left no entries in the history.
  browser->backward();
  EXPECT_EQ(ShownPage(), QStringLiteral("index.htm"));
}

TEST(HelpPages, EveryPageHasItsOwnTitleAndLinksOnlyToPagesAndPlacesOfTheHelp) {
  // The pages are read from the resources built into the program, not from the source folder.
  const QDir help(QStringLiteral(":/help"));
  const QStringList pages = help.entryList({QStringLiteral("*.htm")}, QDir::Files);
  // Guards the loop below, which would pass without checking anything if the list were empty.
  for (const char* page : {"index.htm", "help_index.htm", "quick_steps.htm", "data_importing.htm", "start_sample.htm"})
    EXPECT_TRUE(pages.contains(QString::fromUtf8(page))) << page;
  // Gives an empty text when a page cannot be opened; the check for empty html in the loop turns
  // that into a failure.
  const auto read = [&help](const QString& page) {
    QFile file(help.filePath(page));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  // The group around href and src does not capture, so capture 1 is the target itself.
  const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
  std::map<QString, QString> titles;
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    const QString title = HelpTopicTitle(page);
    EXPECT_FALSE(title.isEmpty());
    // emplace() refuses a title that is already there, and the map then still names the earlier
    // page for the message.
    EXPECT_TRUE(titles.emplace(title, page).second) << "the title is also that of " << titles[title].toStdString();
    const QString html = read(page);
    ASSERT_FALSE(html.isEmpty());
    for (auto it = link.globalMatch(html); it.hasNext();) {
      const QUrl target(it.next().captured(1));
      SCOPED_TRACE(target.toString().toStdString());
      // A relative address has no scheme, which rules out web, mail and file links.
      EXPECT_TRUE(target.isRelative());
      // A link within the page has no path of its own.
      const QString linked = target.path().isEmpty() ? page : target.path();
      ASSERT_TRUE(help.exists(linked));
      if (target.hasFragment()) {
        // For page.htm#steps the linked page must contain an anchor with the name steps, in
        // exactly this spelling.
        EXPECT_TRUE(read(linked).contains(QStringLiteral("<a name=\"%1\">").arg(target.fragment())));
      }
    }
  }
}

// --- Desktop integration -----------------------------------------------------------------------

const QString kMarketSystemType = QStringLiteral("application/x-qvx-marketsystem");
// Both type names must agree with the MIME file and the desktop entry, which the two tests below
// compare with them.
const QString kPortfolioType = QStringLiteral("application/x-qvx-portfolio");

// Reads from the source tree. QVX_SOURCE_DIR has to be a string literal, as it is joined with the
// slash at compile time.
QString SourceFile(const char* relative) {
  return QStringLiteral(QVX_SOURCE_DIR "/") + QString::fromUtf8(relative);
}

TEST(DesktopIntegration, MimeGlobsEqualTheDocumentExtensions) {
  // The document kinds by extension, as File > Open tells them apart.
  std::map<QString, std::set<QString>> expected;
  // The expected patterns come from the program's own table, so an extension added there without a
  // matching glob fails the test. Kinds other than Portfolio count as market systems, and an
  // extension qvx becomes the pattern *.qvx.
  for (const DocumentExtension& e : kDocumentExtensions) {
    const QString type = QString::fromLatin1(e.docName) == QStringLiteral("Portfolio") ? kPortfolioType
                                                                                      : kMarketSystemType;
    expected[type].insert(QStringLiteral("*.") + QString::fromLatin1(e.extension));
  }
  // Both kinds must occur, or two empty maps could be equal.
  ASSERT_EQ(expected.size(), 2u);

  QFile file(SourceFile("resources/qvx-mime.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::map<QString, std::set<QString>> globs;
  // Keeps the type of the latest mime-type element, because the reader delivers the glob elements
  // one after another without their parent.
  QString type;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QStringLiteral("mime-type"))
      type = xml.attributes().value(QStringLiteral("type")).toString();
    else if (xml.name() == QStringLiteral("glob"))
      globs[type].insert(xml.attributes().value(QStringLiteral("pattern")).toString());
  }
  // Malformed XML also ends the loop, so the globs count only once an error has been ruled out.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(globs, expected);
}

TEST(DesktopIntegration, DesktopEntryStartsQvxWithAFileOfEitherType) {
  QFile file(SourceFile("resources/qvx.desktop"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  std::map<QString, QString> entry;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  // value(0) gives an empty string for an empty list, so an empty file fails here without an index
  // error.
  ASSERT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
  for (const QString& line : lines) {
    // Cuts at the first equals sign, so a value may contain more of them. Lines without one, or
    // with nothing before it, are skipped, which drops blank lines and the group header.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals > 0)
      entry[line.left(equals)] = line.mid(equals + 1);
  }
  EXPECT_EQ(entry[QStringLiteral("Type")], QStringLiteral("Application"));
  // %f stands for a single file, which the program receives as its command line argument.
  EXPECT_EQ(entry[QStringLiteral("Exec")], QStringLiteral("qvx %f"));
  // The list usually ends in a semicolon; skipping empty parts keeps that from counting as a
  // third, empty type.
  const QStringList types = entry[QStringLiteral("MimeType")].split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // Compared as sets, so the order of the types in the entry is free.
  EXPECT_EQ(std::set<QString>(types.begin(), types.end()),
            (std::set<QString>{kMarketSystemType, kPortfolioType}));
  EXPECT_TRUE(QFile::exists(SourceFile("resources/icons/qvx-256.png")));
  // The icon is given by name, without folder or extension, for the desktop to look up in its icon
  // theme.
  EXPECT_EQ(entry[QStringLiteral("Icon")], QStringLiteral("qvx"));
}

}  // namespace
