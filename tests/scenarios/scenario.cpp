/*
 * Drives the real program as a user would, with mouse clicks and key presses sent to its widgets,
 * and reads the results back from what it shows. Free helpers find and operate single widgets;
 * ModalScript answers modal dialogs from a timer; Scenario starts and ends the program and offers
 * whole actions such as choosing a menu item. A modal dialog holds the call that opened it until
 * it closes, so the answer has to be registered with ModalScript before the action that opens the
 * dialog. Waiting is done by running the event loop, which also keeps that timer going.
 */
#include "scenarios/scenario.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <iostream>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/summarypane.h"
#include "framework/appsettings.h"
#include "framework/view.h"

namespace scenario {

namespace {
// Reduces a label to what a user reads: "&Open\tCtrl+O" becomes "Open". Ampersands mark the access
// key, and the text after a tab is the shortcut.
QString plain(QString text) {
  text.remove(QLatin1Char('&'));
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  return tab < 0 ? text : text.left(tab);
}

// Gives the first action whose plain text is equal to the text, or null. Disabled and hidden
// actions are found too, so the caller has to check for these.
QAction* findAction(const QList<QAction*>& actions, const QString& text) {
  for (QAction* a : actions)
    if (!a->isSeparator() && plain(a->text()) == text) return a;
  return nullptr;
}
}  // namespace

QString Describe(QWidget& w) {
  QString text = QStringLiteral("%1 \"%2\"").arg(w.objectName(), w.windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(&w)) text += QStringLiteral(": ") + box->text();
  return text;
}

// A part of the object name, the title or a message box's text is enough, while a class name has
// to match in full. An empty match fits any window.
bool Matches(QWidget& window, const QString& match) {
  if (window.objectName().contains(match) || window.windowTitle().contains(match)) return true;
  if (QString::fromLatin1(window.metaObject()->className()) == match) return true;
  auto* box = qobject_cast<QMessageBox*>(&window);
  return box && box->text().contains(match);
}

// The condition is tested at least once, and once more after the time has run out, so a change
// during the last wait still counts. Events are handled between the tests, so dialogs may open and
// be answered meanwhile.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return done();
    QTest::qWait(10);
  }
  return true;
}

void Settle(int ms) { QTest::qWait(ms); }

// Takes either an object name or the visible label, and gives the first button that fits. Hidden
// and disabled buttons are included.
QAbstractButton* Button(QWidget& dialog, const QString& textOrName) {
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (b->objectName() == textOrName || plain(b->text()) == textOrName) return b;
  return nullptr;
}

void Click(QWidget& dialog, const QString& textOrName) {
  QAbstractButton* b = Button(dialog, textOrName);
  if (!b) {
    ADD_FAILURE() << "no button \"" << textOrName.toStdString() << "\" in " << Describe(dialog).toStdString();
    return;
  }
  // A failed check here is recorded, but the click is still sent.
  EXPECT_TRUE(b->isEnabled() && b->isVisible()) << "the button \"" << textOrName.toStdString() << "\" cannot be clicked";
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Picks the answer that changes least. A Yes/No question gets No, and a box with nothing but OK
// gets OK, since that stands last in the list. Dialogs other than message boxes are searched for
// the button labels, with Escape as the last resort.
void AnswerCautiously(QWidget& dialog) {
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close,
                                          QMessageBox::Ok})
      if (QAbstractButton* button = box->button(b)) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return;
      }
  }
  for (const QString& text : {QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Close")}) {
    QAbstractButton* b = Button(dialog, text);
    if (b && b->isVisible() && b->isEnabled()) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
      return;
    }
  }
  QTest::keyClick(&dialog, Qt::Key_Escape);
}

// Feeds the event in at the window level, so that Qt itself finds the receiving widget and handles
// grabs and double clicks. QTest::mouseClick would address the widget directly. afterMs is the
// time since the previous mouse event, which decides whether two presses make a double click.
void WindowSystemMouse(QWidget* widget, QPoint pos, QEvent::Type type, int afterMs) {
  // Kept between calls, so that a move between a press and a release is reported with the left
  // button down. Each press therefore needs its release, or later moves look like drags.
  static Qt::MouseButtons held;
  QWidget* top = widget->window();
  QWindow* window = top->windowHandle();
  ASSERT_TRUE(window) << "the window is not shown";
  // The test library's own mouse events keep their clock ahead of these.
  QTest::lastMouseTimestamp += afterMs;
  Qt::MouseButton button = Qt::NoButton;
  if (type == QEvent::MouseButtonPress) held |= (button = Qt::LeftButton);
  if (type == QEvent::MouseButtonRelease) held &= ~(button = Qt::LeftButton);
  qt_handleMouseEvent(window, widget->mapTo(top, pos), widget->mapToGlobal(pos), held, button, type, {},
                      QTest::lastMouseTimestamp);
  QApplication::processEvents();
}

// Looks through the tab widgets of the dialog and clicks the first tab with this title. Fields on
// a page that is not open are not visible, so this has to come before typing into them.
void ShowPage(QWidget& dialog, const QString& title) {
  for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      if (plain(tabs->tabText(i)) != title) continue;
      QTabBar* bar = tabs->tabBar();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
      Settle();
      EXPECT_EQ(tabs->currentIndex(), i) << "the page " << title.toStdString() << " did not open";
      return;
    }
  }
  FAIL() << "no page " << title.toStdString();
}

void TypeInto(QWidget* edit, const QString& text) {
  // Null is caught here, so callers can pass the result of findChild straight on. The assertion
  // leaves this function but not the caller.
  ASSERT_TRUE(edit && edit->isVisible() && edit->isEnabled()) << "the field cannot be typed into";
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  // Selecting everything first makes the typed text replace the old content instead of being added
  // to it.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

// The share of differing pixels, from 0 to 1: 500 changed pixels in a 200 by 100 image give 0.025.
// Two null images count as equal; one null image, or two different sizes, count as wholly changed.
double ChangedShare(const QImage& a, const QImage& b) {
  if (a.isNull() && b.isNull()) return 0;
  if (a.isNull() || a.size() != b.size()) return 1;
  // A common format without alpha lets the pixels be compared as plain numbers.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 n = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
  }
  return double(n) / (double(x.width()) * x.height());
}

// Counts distinct colours in every second pixel of every second row, so a 4 by 4 image is judged
// by 4 pixels. Detail lying on odd rows or columns alone is missed. A null image gives 0.
int Colours(const QImage& image) {
  QSet<QRgb> seen;
  const QImage x = image.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); row += 2)
    for (int col = 0; col < x.width(); col += 2) seen.insert(x.pixel(col, row));
  return int(seen.size());
}

void Keys(QWidget* window, const QKeySequence& keys) {
  for (int i = 0; i < keys.count(); ++i) {
    QWidget* target = window;
    // Looked up again for each key of the sequence, because the one before may have moved the
    // focus. A focus widget in another window is ignored.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window) target = focus;
    const QKeyCombination k = keys[i];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
  }
}

void Choose(QComboBox* combo, const QString& text) {
  ASSERT_TRUE(combo && combo->isVisible() && combo->isEnabled()) << "the list for " << text.toStdString() << " cannot be used";
  // The item is looked up before the list is opened, so a missing one does not leave an open popup
  // behind.
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << "no item " << text.toStdString();
  QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(WaitUntil([view] { return view->isVisible(); }, 2000)) << "the list did not open";
  // The list ignores a release that follows its opening too closely, as a double click.
  Settle(QApplication::doubleClickInterval() + 50);
  // A long list is scrolled to the item first, as a user scrolls it.
  view->scrollTo(combo->model()->index(index, combo->modelColumn()));
  // Taken after the scrolling, since the rectangle is relative to the visible part of the list.
  const QRect item = view->visualRect(combo->model()->index(index, combo->modelColumn()));
  // On a loaded machine the list may still take the click for the end of a double click and stay
  // open, and what is typed next would go to it: click again until it has closed.
  for (int click = 0; click < 5 && view->isVisible(); ++click) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    if (WaitUntil([view] { return !view->isVisible(); }, 1000)) break;
    Settle(QApplication::doubleClickInterval() + 50);
  }
  ASSERT_FALSE(view->isVisible()) << "the list for " << text.toStdString() << " did not close";
  Settle();
}

// One path is typed in full. Several are reduced to their names in the folder of the first, so
// they must all lie in that folder. The list must not be empty.
void AnswerFileDialog(QWidget& dialog, const QStringList& paths) {
  // This is the name box of Qt's own file dialog; a native system dialog has no such child and
  // fails the next check.
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(edit) << "not a file dialog";
  QString text;
  if (paths.size() == 1) {
    text = paths.front();
  } else {
    // Several files are typed as quoted names of one folder, which the dialog shows first.
    auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_TRUE(fileDialog);
    fileDialog->setDirectory(QFileInfo(paths.front()).absolutePath());
    for (const QString& p : paths) text += QStringLiteral("\"%1\" ").arg(QFileInfo(p).fileName());
  }
  // The name completer lists the folder's names as they come in from another thread; a list that
  // pops up after the typing would take the Return key and answer with one of its names instead
  // (es-futures.qvx for es-copy.qvx). The scenario types whole names and needs none of it.
  edit->setCompleter(nullptr);
  // Once its folder's listing comes in from another thread, the dialog selects its first name
  // (es-futures.qvx in Save As) and writes it over the name box unless the box has the keyboard,
  // which it only gets once the dialog's window is active.
  dialog.activateWindow();
  edit->setFocus();
  WaitUntil([edit] { return edit->hasFocus(); }, 3000);
  EXPECT_TRUE(edit->hasFocus()) << "the file dialog's name box never had the keyboard";
  edit->setText(text);
  Settle();
  // Checked just before Return, so that a name put in by the dialog is reported here and not as a
  // wrong file later.
  EXPECT_EQ(edit->text(), text) << "the file dialog changed the name typed";
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  QTest::keyClick(edit, Qt::Key_Return);
}

namespace {

// Takes a dialog off the handled list when it is hidden. A program may show the same dialog object
// again, and that second showing has to count as a new dialog. The list is held by reference and
// must outlive this object.
class ForgetOnHide : public QObject {
 public:
  explicit ForgetOnHide(QList<QPointer<QWidget>>& handled) : m_handled(handled) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
      m_handled.removeAll(QPointer<QWidget>(static_cast<QWidget*>(watched)));
      watched->removeEventFilter(this);
    }
    // False lets the hide event go on to the dialog as usual.
    return false;
  }

 private:
  QList<QPointer<QWidget>>& m_handled;
};

// Gives a dialog time to be shown before a step acts on it. The step drives the widgets whether
// or not the window system has shown them yet, so a wait that runs out is told, not failed.
void AllowToBeShown(QWidget* top) {
  if (!QTest::qWaitForWindowExposed(top, 2000))
    qInfo("scenario: %s acted on before it was shown", qPrintable(Describe(*top)));
}

}  // namespace

ModalScript::ModalScript() : m_hideWatch(std::make_unique<ForgetOnHide>(m_handled)), m_alive(std::make_shared<bool>(true)) {}

// Called before the step's action runs, because looks made from event loops inside that action
// must already find the window marked.
void ModalScript::handled(QWidget* window) {
  m_handled.append(window);
  window->installEventFilter(m_hideWatch.get());
}

// A look that is still due holds its own share of the flag, so it can read it after this object is
// gone and leave the members alone.
ModalScript::~ModalScript() { *m_alive = false; }

// Steps are answered in the order they were added, as each look compares the dialog with the front
// one. The first call starts the polling and looks at once, so a matching dialog that is already
// open is answered before this returns.
void ModalScript::expect(const QString& match, Action action) {
  m_steps.push_back({match, std::move(action)});
  if (!m_polling) {
    m_polling = true;
    poll();
  }
}

// Sets the answer for dialogs that do not fit the next expected step. An empty action switches it
// off, and such dialogs are then reported as unexpected.
void ModalScript::answerOthers(Action action) {
  m_others = std::move(action);
  if (m_others && !m_polling) {
    m_polling = true;
    poll();
  }
}

void ModalScript::failUnfinished() {
  for (const Step& s : m_steps) ADD_FAILURE() << "no dialog \"" << s.match.toStdString() << "\" was shown";
  m_steps.clear();
}

// One look at the topmost modal window. A handled one is watched for staying open, one that fits
// the next step gets its action, any other goes to the general answer, and without that it is a
// stranger that is given some time and then rejected.
void ModalScript::poll() {
  // The next look is due before this one acts: an action that opens a dialog of its own
  // waits in that dialog's event loop, where the next look then runs.
  const std::shared_ptr<bool> alive = m_alive;
  QTimer::singleShot(25, [this, alive] {
    if (*alive) poll();
  });
  QWidget* top = QApplication::activeModalWidget();
  if (!top || !top->isVisible()) {
    m_stranger = nullptr;
    return;
  }
  // The clock starts at the first look after the step and starts again whenever another dialog has
  // been on top, so time spent in a nested dialog does not count against this one.
  if (m_handled.contains(QPointer<QWidget>(top))) {
    // A dialog that its step did not close in time would hold the test for good.
    if (m_stranger != top) {
      m_stranger = top;
      m_strangerSince = QDateTime::currentMSecsSinceEpoch();
    } else if (QDateTime::currentMSecsSinceEpoch() - m_strangerSince > 15000) {
      ADD_FAILURE() << "the dialog " << Describe(*top).toStdString() << " stayed open after its step";
      m_stranger = nullptr;
      if (auto* d = qobject_cast<QDialog*>(top))
        d->reject();
      else
        top->close();
    }
    return;
  }
  if (!m_steps.empty() && Matches(*top, m_steps.front().match)) {
    // The step is taken off the list before its action runs. The action may open a further dialog,
    // and the look made from there has to find the following step at the front.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    handled(top);
    m_stranger = nullptr;
    AllowToBeShown(top);
    step.action(*top);
    return;
  }
  if (m_others) {
    handled(top);
    m_stranger = nullptr;
    // Described before the answer, which may close or destroy the dialog.
    m_answered.append(Describe(*top));
    AllowToBeShown(top);
    m_others(*top);
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The first sight of a stranger starts its clock. Later looks go through the steps again, so an
  // expect() that comes within the time can still claim the dialog.
  if (m_stranger != top) {
    m_stranger = top;
    m_strangerSince = now;
    return;
  }
  // The program's progress window closes itself when its work ends, which on a slow build (a
  // sanitizer's) can take well beyond the moment a forgotten question is judged by.
  const bool working = qobject_cast<QProgressDialog*>(top) && top->objectName() == QStringLiteral("progressDialog");
  if (now - m_strangerSince < (working ? 120000 : 3000)) return;
  ADD_FAILURE() << "unexpected dialog " << Describe(*top).toStdString()
                << (m_steps.empty() ? std::string() : ", waiting for \"" + m_steps.front().match.toStdString() + "\"");
  m_handled.append(top);
  // Rejecting ends the dialog's event loop, so the test goes on with its failure instead of
  // hanging.
  if (auto* d = qobject_cast<QDialog*>(top))
    d->reject();
  else
    top->close();
}

// Settings outlast a program object, so each scenario starts from empty ones.
Scenario::Scenario() { AppSettings::clear(); }

Scenario::~Scenario() = default;

void Scenario::TearDown() {
  // Comes first, so that a dialog that was never shown counts as a failure and the picture below
  // is taken.
  modals.failUnfinished();
  // What the screen showed when a scenario failed, for whoever reads the failure.
  if (HasFailure() && m_program && QGuiApplication::primaryScreen()) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is made in the working directory. The file is named after the suite, the test and
    // the Qt platform, so runs on different platforms do not overwrite each other.
    QDir().mkpath(QStringLiteral("scenario-screens"));
    const QString file = QStringLiteral("scenario-screens/%1.%2.%3.png")
                             .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()),
                                  QGuiApplication::platformName());
    if (frame()->grab().save(file)) std::cerr << "the program's window: " << QFileInfo(file).absoluteFilePath().toStdString() << '\n';
  }
  // The program goes before the settings are cleared, so that nothing it stores while ending is
  // left for the next scenario.
  m_program.reset();
  QApplication::processEvents();
  AppSettings::clear();
}

// Gives false if the program refuses to start or its window is not exposed within five seconds.
// The settings must be written before the program is made, and a first run keeps the empty ones.
bool Scenario::start(QStringList args, bool firstRun) {
  if (!firstRun) AppSettings::setStartHelp(1);
  m_program = std::make_unique<Program>();
  // The first entry stands for the program's name, as in argv, and the caller's arguments follow
  // it.
  if (!m_program->start(QStringList{QStringLiteral("qvx")} + args)) return false;
  MainWindow* f = frame();
  if (!QTest::qWaitForWindowExposed(f, 5000)) return false;
  f->activateWindow();
  // A dialog shown at the start keeps the main window from becoming active, so either of the two
  // ends the wait.
  WaitUntil([f] { return QApplication::activeWindow() == f || QApplication::activeModalWidget(); }, 2000);
  Settle();
  return true;
}

void Scenario::quit() {
  ASSERT_TRUE(m_program);
  frame()->close();
  Settle();
  // The program ends once its window has closed, as the event loop of main() does.
  if (!frame()->isVisible()) m_program.reset();
  Settle();
}

MainWindow* Scenario::frame() const { return m_program ? m_program->mainFrame() : nullptr; }

QMdiArea* Scenario::area() const { return frame()->documentArea(); }

QList<ChildFrame*> Scenario::documentWindows() const { return frame()->frames(); }

ChildFrame* Scenario::activeWindow() const { return frame()->activeFrame(); }

// The keys go to the modal dialog if there is one, as the main window is blocked behind it.
// Otherwise the main window is made active first, so that its shortcuts work.
void Scenario::press(const QKeySequence& keys) {
  QWidget* window = QApplication::activeModalWidget();
  if (!window) {
    window = frame();
    if (QApplication::activeWindow() != window) {
      window->activateWindow();
      WaitUntil([window] { return QApplication::activeWindow() == window; }, 2000);
    }
  }
  Keys(window, keys);
  Settle();
}

void Scenario::chooseMenu(const QStringList& path) {
  if (!chooseMenuIfEnabled(path)) ADD_FAILURE() << "the item " << path.join(QStringLiteral(" > ")).toStdString() << " is disabled";
}

// Walks the path by clicking, from the menu bar through any submenus. A disabled item gives false
// without a failure, whereas a missing one is a failure. A click on an item that opens a modal
// dialog returns once that dialog has closed.
bool Scenario::chooseMenuIfEnabled(const QStringList& path) {
  bool chosen = false;
  // ASSERT and FAIL need a function that returns nothing, so the steps run in a lambda and report
  // through chosen.
  [&] {
    ASSERT_FALSE(path.isEmpty());
    QMenuBar* bar = frame()->menuBar();
    QAction* top = findAction(bar->actions(), path.front());
    ASSERT_TRUE(top && top->menu()) << "no menu " << path.front().toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }, 2000)) << "the menu did not open";
    for (int i = 1; i < path.size(); ++i) {
      QAction* item = findAction(menu->actions(), path[i]);
      if (!item) {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        FAIL() << "no item " << path[i].toStdString() << " in " << path[i - 1].toStdString();
      }
      // The open menus are closed before leaving, or they would take the next clicks and keys.
      if (!item->isEnabled()) {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        return;
      }
      const QPoint at = menu->actionGeometry(item).center();
      QTest::mouseMove(menu, at);
      QTest::mouseClick(menu, Qt::LeftButton, {}, at);
      if (item->menu()) {
        QMenu* sub = item->menu();
        ASSERT_TRUE(WaitUntil([sub] { return sub->isVisible(); }, 2000)) << "the submenu did not open";
        menu = sub;
      }
    }
    chosen = true;
  }();
  Settle();
  return chosen;
}

// Lists the path of each visible item that has no submenu, for example Portfolio, Position
// Sizing... The menus are not opened on screen, and disabled items are listed too.
QList<QStringList> Scenario::menuPaths() const {
  QList<QStringList> paths;
  const std::function<void(const QList<QAction*>&, const QStringList&)> walk = [&](const QList<QAction*>& actions,
                                                                                 const QStringList& above) {
    for (QAction* a : actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QStringList here = above + QStringList{plain(a->text())};
      if (a->menu()) {
        // The menus fill some of their items only as they open.
        Q_EMIT a->menu()->aboutToShow();
        walk(a->menu()->actions(), here);
      } else {
        paths.append(here);
      }
    }
  };
  walk(frame()->menuBar()->actions(), {});
  return paths;
}

void Scenario::recalculateThrough(int lastTrade) {
  auto* bar = qobject_cast<ChartToolBar*>(frame()->chartToolBar());
  ASSERT_TRUE(bar);
  // On a narrow window the field is moved behind the tool bar's extension button, which has to be
  // clicked to show it.
  if (!bar->lastTrade()->isVisible()) {
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more && more->isVisible());
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    ASSERT_TRUE(WaitUntil([bar] { return bar->lastTrade()->isVisible(); }, 1000));
  }
  TypeInto(bar->lastTrade(), QString::number(lastTrade));
  QToolButton* recalculate = bar->recalculate();
  ASSERT_TRUE(recalculate && recalculate->isVisible());
  QTest::mouseClick(recalculate, Qt::LeftButton, {}, recalculate->rect().center());
  Settle(200);
}

// Both answers are registered before the menu is used. The first dialog's step opens the second by
// its Set All button, the second is answered while that click is still running, and the OK of the
// first follows.
void Scenario::sizeEveryMember(const QString& method, const QString& source, const QStringList& values) {
  modals.expect(QStringLiteral("PortPSDialog"), [](QWidget& d) {
    Click(d, QStringLiteral("setAllButton"));
    Click(d, QStringLiteral("OK"));
  });
  modals.expect(QStringLiteral("PSSetAllDialog"), [=](QWidget& d) {
    for (const char* check : {"methodCheck", "sourceCheck"}) {
      auto* box = d.findChild<QCheckBox*>(QLatin1String(check));
      ASSERT_TRUE(box);
      // A click toggles the box, so it is sent to an unchecked one alone. It lands near the left
      // edge, on the indicator, because the middle of a wide check box may lie beside its label.
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    Choose(d.findChild<QComboBox*>(QStringLiteral("methodCombo")), method);
    Choose(d.findChild<QComboBox*>(QStringLiteral("sourceCombo")), source);
    for (int v = 0; v < values.size(); ++v)
      TypeInto(d.findChild<QLineEdit*>(QStringLiteral("value%1Edit").arg(v + 1)), values[v]);
    Click(d, QStringLiteral("OK"));
  });
  chooseMenu({QStringLiteral("Portfolio"), QStringLiteral("Position Sizing...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);
}

// Finds the action by its label or tool tip and clicks the button that stands for it. A button
// that is hidden, for instance because the bar is too short, is a failure.
void Scenario::clickToolButton(const QString& text) {
  for (QToolBar* bar : frame()->findChildren<QToolBar*>()) {
    for (QAction* a : bar->actions()) {
      if (plain(a->text()) != text && a->toolTip() != text) continue;
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      ASSERT_TRUE(button && button->isVisible()) << "the tool button " << text.toStdString() << " is not shown";
      ASSERT_TRUE(button->isEnabled()) << "the tool button " << text.toStdString() << " is disabled";
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      Settle();
      return;
    }
  }
  FAIL() << "no tool button " << text.toStdString();
}

// Renders the active view itself, so windows lying over it do not show. Without a visible view the
// image is null, which ChangedShare accepts.
QImage Scenario::chartPixels() const {
  ChildFrame* f = activeWindow();
  View* v = f ? f->activeView() : nullptr;
  if (!v || !v->isVisible()) return {};
  return v->grab().toImage();
}

// Gives the second column of the first row with this label. A hidden pane and an unknown label
// both give an empty text.
QString Scenario::summaryValue(const QString& label) const {
  auto* pane = qobject_cast<SummaryPane*>(frame()->summaryPane());
  if (!pane || !pane->isVisible()) return {};
  for (QTreeWidgetItemIterator it(pane->tree()); *it; ++it)
    if ((*it)->text(0).trimmed() == label) return (*it)->text(1).trimmed();
  return {};
}

// Copies all files of the examples folder, not just the one asked for, so that files used together
// are found side by side. Copies already there are kept, with any changes the scenario has made to
// them.
QString Scenario::example(const QString& name) {
  const QString source = QStringLiteral(QVX_SOURCE_DIR "/examples");
  QDirIterator files(source, QDir::Files);
  while (files.hasNext()) {
    const QString from = files.next();
    const QString to = dir.filePath(QFileInfo(from).fileName());
    if (!QFile::exists(to)) {
      QFile::copy(from, to);
      // A copy takes over the permissions of its source, which may be read-only, and the scenario
      // has to be able to save it.
      QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    }
  }
  return dir.filePath(name);
}

QString Scenario::path(const QString& name) const { return dir.filePath(name); }

void Scenario::switchOnAutomaticReload(const QString& hours, const QString& minutes, const QString& seconds,
                                       const QString& sheet, const QString& page) {
  // Registered before F2 is pressed, because the key press does not return until the dialog has
  // closed. The page is opened first, as TypeInto insists on visible and enabled fields.
  modals.expect(sheet, [=](QWidget& d) {
    ShowPage(d, page);
    auto* check = d.findChild<QCheckBox*>(QStringLiteral("reloadCheck"));
    ASSERT_TRUE(check && check->isVisible());
    if (!check->isChecked()) QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    // Confirms that the click near the left edge really hit the indicator before the times are
    // typed.
    EXPECT_TRUE(check->isChecked());
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("hoursEdit")), hours);
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("minutesEdit")), minutes);
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("secondsEdit")), seconds);
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
}

}  // namespace scenario
