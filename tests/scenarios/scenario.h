#pragma once
// The program as its user drives it: started as main() starts it, on a clean profile, and
// touched only through what a user touches: keys and clicks on the real widgets, the real
// menus and toolbars, and real modal dialogs answered from inside their own event loop.
// Assertions read what the user sees: the windows shown, the chart's pixels, the figures
// of the summary pane or of an exported report.
#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <memory>

// Test messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class MainWindow;
class ChildFrame;
class Program;
class QAbstractButton;
class QComboBox;
class QMdiArea;

namespace scenario {

// Modal dialogs answered while they run. Each step waits for the next modal window whose
// object name, title or message text contains `match`, then acts on it from inside the
// dialog's own event loop. A modal window that no step expects is a test failure: it is
// closed after a grace period so that the test goes on.
class ModalScript {
 public:
  using Action = std::function<void(QWidget& dialog)>;
  ModalScript();
  ~ModalScript();
  void expect(const QString& match, Action action);
  // Modal windows that no step expects are answered by `action` instead of failing the test
  // (a null action restores the failure); `answered()` describes them in the order shown.
  void answerOthers(Action action);
  const QStringList& answered() const { return m_answered; }
  void clearAnswered() { m_answered.clear(); }
  bool finished() const { return m_steps.empty(); }
  // Fails the test for every step still waiting, and forgets them.
  void failUnfinished();

 private:
  void poll();
  struct Step {
    QString match;
    Action action;
  };
  std::deque<Step> m_steps;
  Action m_others;
  QStringList m_answered;
  // The windows steps have answered, while they stay shown: a window that closes and comes back
  // (Edit/Add again after a Cancel of its OK's work) is a new one to answer.
  QList<QPointer<QWidget>> m_handled;
  std::unique_ptr<QObject> m_hideWatch;
  void handled(QWidget* window);
  QPointer<QWidget> m_stranger;
  qint64 m_strangerSince = 0;
  bool m_polling = false;
  std::shared_ptr<bool> m_alive;
};

// Whether a window's object name, title or message text contains `match`.
bool Matches(QWidget& window, const QString& match);

// Processes events until `done` holds or `ms` pass; the final value of `done`.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000);
// Processes events for `ms`.
void Settle(int ms = 50);

// A button of `dialog` by its text without the mnemonic's "&" (first match), or by object name.
QAbstractButton* Button(QWidget& dialog, const QString& textOrName);
// Clicks the button as a user would; a test failure when there is none or it is disabled.
void Click(QWidget& dialog, const QString& textOrName);
// Answers a window as a cautious user does: Cancel, No or Close where it offers one, OK on a
// plain message, Escape otherwise.
void AnswerCautiously(QWidget& dialog);
// The window's object name, title and message, for test messages.
QString Describe(QWidget& window);
// Opens the drop-down list with the mouse and clicks the item `text`.
void Choose(QComboBox* combo, const QString& text);
// Types the file names into a file dialog and presses Enter.
void AnswerFileDialog(QWidget& dialog, const QStringList& paths);
// The mouse as the window system reports it, `afterMs` after the previous such event: a press
// or release of the left button, or a move, at `pos` of `widget`. Two presses within the
// double-click interval make a double click, as on the desktop.
void WindowSystemMouse(QWidget* widget, QPoint pos, QEvent::Type type, int afterMs = 20);
// Clicks the tab `title` (without "&") of the dialog's tabbed pages.
void ShowPage(QWidget& dialog, const QString& title);
// Replaces the text of a line edit as a user does: click into it, select all, type.
void TypeInto(QWidget* edit, const QString& text);
// The share of pixels that differ between two pictures (1 when their sizes differ or only one
// is empty).
double ChangedShare(const QImage& a, const QImage& b);
// How many colours a picture has (every other pixel): a drawn chart has many, an empty or
// black window one or two.
int Colours(const QImage& image);
// Sends the key sequence to the window's focus widget (or the window itself).
void Keys(QWidget* window, const QKeySequence& keys);

class Scenario : public ::testing::Test {
 protected:
  Scenario();
  ~Scenario() override;
  void TearDown() override;

  // Starts the program with these arguments after the program name and waits for its window.
  // A returning user has turned off the getting-started window; a first run shows it.
  bool start(QStringList args = {}, bool firstRun = false);
  // The user closes the main window; the program's objects are gone afterwards.
  void quit();
  MainWindow* frame() const;
  // The program started (null before start or after quit).
  Program* program() const { return m_program.get(); }
  QMdiArea* area() const;
  // The document windows, in tab order, and the active one.
  QList<ChildFrame*> documentWindows() const;
  ChildFrame* activeWindow() const;

  // Keys to the active window of the program (the main window, or a dialog over it).
  void press(const QKeySequence& keys);
  // Opens the menu bar's menu `path[0]` with the mouse and clicks down the path of items
  // (their texts without "&"); modal dialogs the command shows go to `modals`.
  void chooseMenu(const QStringList& path);
  // As chooseMenu, but an item the open menu shows disabled is not a failure: the menus are
  // closed again and the result is false.
  bool chooseMenuIfEnabled(const QStringList& path);
  // The paths of every item of the menu bar (texts without "&"), submenus walked into; the
  // submenus themselves are not listed.
  QList<QStringList> menuPaths() const;
  // Clicks the tool button of the action whose text (without "&") or tool tip is `text`.
  void clickToolButton(const QString& text);
  // Types the last trade of the range into the chart toolbar and clicks "Recalculate" (from the
  // toolbar's overflow where the screen is too narrow for the whole toolbar).
  void recalculateThrough(int lastTrade);
  // "Position Sizing" of the active portfolio, "Set All": every member's method (a list caption
  // of the method box), its parameter source ("User Selections", "Market System Files", ...)
  // and the values typed into the value rows, first to last.
  void sizeEveryMember(const QString& method, const QString& source, const QStringList& values = {});

  // What the active document window's chart shows now.
  QImage chartPixels() const;
  // The value the "Performance Summary" pane shows beside `label`; empty when it has none.
  QString summaryValue(const QString& label) const;

  // The active document's setup sheet (F2; Analysis Setup > Input Data, or another sheet's
  // page): automatic reload on, every `hours`:`minutes`:`seconds`.
  void switchOnAutomaticReload(const QString& hours, const QString& minutes, const QString& seconds,
                               const QString& sheet = QStringLiteral("SetupDialog"),
                               const QString& page = QStringLiteral("Input Data"));

  // A file of the examples folder, copied into the test's own folder (documents are written to).
  QString example(const QString& name);
  QString path(const QString& name) const;

  ModalScript modals;
  QTemporaryDir dir;

 private:
  std::unique_ptr<Program> m_program;
};

}  // namespace scenario
