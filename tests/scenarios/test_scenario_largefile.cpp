// A large trade file opened through File > Open: the read shows its progress in a window with
// Cancel, and Cancel leaves the user where they were. The report commands on its trades (Save to
// File, Copy) choose the file first and then show their progress with Cancel, and a Cancel keeps
// the file the user agreed to replace. The file here is modest, so that the test
// runs fast; the program is told to show the progress window at once instead of after a moment.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QWindow>
#include <QThread>
#include <QTimer>
#include <QDialog>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/equitytabledialogs.h"
#include "app/marketsystemdocument.h"
#include "app/recalcdriver.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "dialogs/editadddialog.h"
#include "framework/document.h"
#include "framework/printsetup.h"
#include "platform/commandids.h"
#include "platform/forwardingui.h"
#include "scenarios/scenario.h"

// Input the way the window system gives it (QtGui's entry for tests): through the checks that
// drop a key to a window blocked by a modal one.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                     const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace scenario {
namespace {

void clickOk(QWidget& d) { Click(d, QStringLiteral("OK")); }

// What the user sees of the progress window of the work whose text begins with `text` (the first
// such window): its text, title and Cancel, at which of the work's reports it showed (1: the first,
// before the work's first slice has ended), and what `whenShown` finds at that moment (the work's
// outcome, which must not be there yet); and the user pressing its Cancel the moment it shows (when
// asked to). The order of these is what the user sees, however busy the machine.
class ProgressWatcher : public QObject, public platform::ForwardingUi {
 public:
  explicit ProgressWatcher(bool cancel, QString text = {}, std::function<void()> whenShown = {})
      : m_cancel(cancel), m_text(std::move(text)), m_whenShown(std::move(whenShown)), m_scope(*this) {
    qApp->installEventFilter(this);
  }
  ~ProgressWatcher() override { qApp->removeEventFilter(this); }

  bool shown = false;
  QString text;
  QString title;
  bool cancelOffered = false;
  int shownAtReport = 0;  // 0: not at a report of the work (or not shown)

  void beginProgress(const std::string& work) override {
    ForwardingUi::beginProgress(work);
    m_reports = 0;
  }
  bool progress(double done) override {
    ++m_reports;
    return ForwardingUi::progress(done);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QProgressDialog*>(watched);
    if (event->type() != QEvent::Show || !window || window->objectName() != QStringLiteral("progressDialog") || shown ||
        !window->labelText().startsWith(m_text))
      return false;
    shown = true;
    shownAtReport = m_reports;
    text = window->labelText();
    title = window->windowTitle();
    const QPushButton* cancel = window->findChild<QPushButton*>();
    cancelOffered = cancel && cancel->isVisibleTo(window);
    if (m_whenShown) m_whenShown();
    if (m_cancel)
      QTimer::singleShot(0, window, [window] { Click(*window, QStringLiteral("Cancel")); });
    return false;
  }

 private:
  bool m_cancel;
  QString m_text;
  std::function<void()> m_whenShown;
  int m_reports = 0;
  platform::ScopedUi m_scope;
};

// The user stopping the work later in its course: once the bar of the progress window whose
// text begins with `text` has reached `at` (of 1000), with a click on Cancel or with Escape.
class ProgressStopper : public QObject {
 public:
  ProgressStopper(QString text, int at, bool escape) : m_text(std::move(text)), m_at(at), m_escape(escape) {
    qApp->installEventFilter(this);
  }
  ~ProgressStopper() override { qApp->removeEventFilter(this); }

  bool stopped = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QProgressDialog*>(watched);
    if (event->type() != QEvent::Show || !window || window->objectName() != QStringLiteral("progressDialog") ||
        !window->labelText().startsWith(m_text))
      return false;
    auto* bar = window->findChild<QProgressBar*>();
    if (!bar) return false;
    connect(bar, &QProgressBar::valueChanged, this, [this, window](int value) {
      if (stopped || value < m_at) return;
      stopped = true;
      const bool escape = m_escape;
      QTimer::singleShot(0, window, [window, escape] {
        if (escape)
          Keys(window, QKeySequence(Qt::Key_Escape));
        else
          Click(*window, QStringLiteral("Cancel"));
      });
    });
    return false;
  }

 private:
  QString m_text;
  int m_at;
  bool m_escape;
};

QProgressDialog* shownProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && p->objectName() == QStringLiteral("progressDialog"))
      return p;
  return nullptr;
}

// The user acting at one moment of the read of trades: as it begins (the key then comes in the
// read's next look at the events, before its window has shown), once its window shows, or just
// after its last look at the events, when all its work is done (only a later look can see that).
class UserDuringTheRead final : public platform::ForwardingUi {
 public:
  enum class When { Begun, WindowShown, AfterLastLook };
  UserDuringTheRead(When when, std::function<void()> act) : m_when(when), m_act(std::move(act)), m_scope(*this) {}

  bool acted = false;

  void beginProgress(const std::string& text) override {
    ForwardingUi::beginProgress(text);
    m_reading = text.rfind("Reading trades", 0) == 0;
    if (m_reading && m_when == When::Begun && !acted) {
      acted = true;
      QTimer::singleShot(0, qApp, m_act);
    }
  }
  bool progress(double done) override {
    const bool goOn = ForwardingUi::progress(done);
    if (m_reading && m_when == When::AfterLastLook && done >= 1.0 && !acted) {
      acted = true;
      m_act();
    }
    if (m_reading && m_when == When::WindowShown && !acted && shownProgressWindow()) {
      acted = true;
      QTimer::singleShot(0, qApp, m_act);
    }
    return goOn;
  }

 private:
  When m_when;
  std::function<void()> m_act;
  platform::ScopedUi m_scope;
  bool m_reading = false;
};

class LargeFile : public Scenario {
 protected:
  // The example's trades again and again, `copies` times, in a file of the test's folder.
  QString repeatedExample(const QString& name, int copies) {
    QFile source(example(QStringLiteral("es-futures-default.csv")));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray lines = source.readAll();
    QFile out(path(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    for (int i = 0; i < copies; ++i) out.write(lines);
    return out.fileName();
  }

  // File > Open of `file` with the default layout; `message`, when given, is the message the
  // read shows, answered with OK.
  void openThroughTheMenu(const QString& file, const QString& message = {}) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    modals.expect(QStringLiteral("Trades File Format"), clickOk);
    if (!message.isEmpty()) modals.expect(message, clickOk);
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  }

  // What the user sees: the document windows, the active one's title and net profit, the files
  // beside the trade file.
  struct Seen {
    QList<ChildFrame*> windows;
    QString title;
    QString net;
    QStringList files;
  };
  Seen seen() {
    Seen now{documentWindows(), activeWindow() ? activeWindow()->windowTitle() : QString(),
             summaryValue(QStringLiteral("Net Profit:")), QDir(dir.path()).entryList(QDir::Files, QDir::Name)};
    return now;
  }
  // The program started on the example document, with `copies` copies of its trades in
  // large.csv beside it; what the user sees then.
  Seen startBesideALargeFile(int copies) {
    EXPECT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
    Settle(100);
    repeatedExample(QStringLiteral("large.csv"), copies);
    const Seen now = seen();
    EXPECT_EQ(now.windows.size(), 1);
    EXPECT_FALSE(now.net.isEmpty());
    return now;
  }
  // After a read that was stopped: where the user was, no new file and no window left over.
  void expectAsBefore(const Seen& before) {
    const Seen now = seen();
    EXPECT_EQ(now.windows, before.windows);
    EXPECT_EQ(now.title, before.title);
    EXPECT_EQ(now.net, before.net);
    EXPECT_EQ(now.files, before.files);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
};

TEST_F(LargeFile, CancelWhileTheFileIsReadOpensNothingAndKeepsTheOpenDocument) {
  const Seen before = startBesideALargeFile(70);  // 21,490 trades
  const QString file = path(QStringLiteral("large.csv"));

  program()->services().setProgressDelay(std::chrono::milliseconds(0));
  ProgressWatcher watcher(true, QStringLiteral("Reading trades"));
  modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
  modals.expect(QStringLiteral("Trades File Format"), clickOk);
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);

  EXPECT_TRUE(watcher.shown);
  EXPECT_EQ(watcher.shownAtReport, 1);
  EXPECT_EQ(watcher.text, QStringLiteral("Reading trades from large.csv..."));
  EXPECT_EQ(watcher.title, QStringLiteral("QVX"));
  expectAsBefore(before);
}

// Later in the read than the moment the window shows: a third of the way with Escape, after
// the last line with a click, and once the copy of the trades is complete, just before the
// document would show them. Each opens nothing, writes nothing and keeps the open document.
TEST_F(LargeFile, CancelLaterInTheReadOrTheCopyOpensNothingEither) {
  const Seen before = startBesideALargeFile(200);  // 60,400 trades
  const QString file = path(QStringLiteral("large.csv"));
  program()->services().setProgressDelay(std::chrono::milliseconds(0));

  const struct {
    const char* what;
    QString window;
    int at;
    bool escape;
  } cases[] = {
      {"Escape a third of the way through the read", QStringLiteral("Reading trades"), 340, true},
      {"Cancel after the last line is read", QStringLiteral("Reading trades"), 1000, false},
      {"Cancel once the copy is complete", QStringLiteral("Writing trades"), 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressStopper stopper(c.window, c.at, c.escape);
    // The copies follow one another, each from the example's first date again.
    openThroughTheMenu(file, c.window.startsWith(QStringLiteral("Writing")) ? QStringLiteral("Trades are out of sequence.")
                                                                           : QString());
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(200);
    EXPECT_TRUE(stopper.stopped);
    expectAsBefore(before);
  }
}

// A click on Cancel counts wherever Escape does: also while the read, its bar at 100 %, finishes
// its work after the last line, and for Escape also before the window has shown at all. An
// Escape the window system gives to the main window while the read runs (the user pressed it
// right after OK, while the window manager had not yet given the keys to the progress window) is
// the read's Cancel too: before the progress window shows and while it shows, the main window
// still the active one. That key goes the window system's way, where input to a window blocked
// by a modal one is dropped before anything of the program sees it.
TEST_F(LargeFile, CancelAtTheEdgesOfTheReadOpensNothing) {
  const Seen before = startBesideALargeFile(70);  // 21,490 trades
  const QString file = path(QStringLiteral("large.csv"));
  const auto escapeToTheMainWindow = [this] {
    QWindow* window = frame()->windowHandle();
    ASSERT_TRUE(window);
    frame()->activateWindow();
    Settle(50);
    qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  };

  const struct {
    const char* what;
    std::chrono::milliseconds windowAfter;
    UserDuringTheRead::When when;
    std::function<void()> act;
    QString message;  // what the read still shows on its way out
  } cases[] = {
      {"a click on Cancel while the bar stands at 100 % (the read stops before it sorts the copies)",
       std::chrono::milliseconds(0),
       UserDuringTheRead::When::AfterLastLook,
       [] {
         QProgressDialog* window = shownProgressWindow();
         ASSERT_TRUE(window);
         EXPECT_EQ(window->value(), 1000);
         Click(*window, QStringLiteral("Cancel"));
       },
       QString()},
      {"Escape before the window has shown", std::chrono::hours(1), UserDuringTheRead::When::Begun,
       [this] {
         EXPECT_EQ(shownProgressWindow(), nullptr);
         Keys(frame(), QKeySequence(Qt::Key_Escape));
       },
       QString()},
      {"Escape by the window system to the main window before the progress window shows", std::chrono::hours(1),
       UserDuringTheRead::When::Begun, escapeToTheMainWindow, QString()},
      {"Escape by the window system to the main window while the progress window shows",
       std::chrono::milliseconds(0), UserDuringTheRead::When::WindowShown, escapeToTheMainWindow, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    program()->services().setProgressDelay(c.windowAfter);
    UserDuringTheRead user(c.when, c.act);
    openThroughTheMenu(file, c.message);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(200);
    EXPECT_TRUE(user.acted);
    expectAsBefore(before);
  }
}

// A click on Cancel is taken at once: the window says "Cancelling…" and greys its button in the
// same moment, and stays until the work has stopped, whatever the work still does first.
TEST_F(LargeFile, ACancelSaysCancellingAtOnceAndTheWindowStaysUntilTheWorkStops) {
  const Seen before = startBesideALargeFile(70);  // 21,490 trades
  program()->services().setProgressDelay(std::chrono::milliseconds(0));
  QString label;
  bool visible = false;
  bool buttonEnabled = true;
  UserDuringTheRead user(UserDuringTheRead::When::AfterLastLook, [&] {
    QProgressDialog* window = shownProgressWindow();
    ASSERT_TRUE(window);
    Click(*window, QStringLiteral("Cancel"));
    label = window->labelText();
    visible = window->isVisible();
    auto* button = window->findChild<QPushButton*>();
    buttonEnabled = button && button->isEnabled();
  });
  // Stopped before the sort of the copies, the read asks nothing about their order.
  openThroughTheMenu(path(QStringLiteral("large.csv")));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);
  EXPECT_TRUE(user.acted);
  EXPECT_EQ(label, QString::fromUtf8("Cancelling\u2026"));
  EXPECT_TRUE(visible);
  EXPECT_FALSE(buttonEnabled);
  EXPECT_EQ(shownProgressWindow(), nullptr);
  expectAsBefore(before);
}

// A trade file past the 256 MB the program reads: the format dialog and the read say so, naming
// the limit, and nothing opens. The file is sparse: it costs no disk.
TEST_F(LargeFile, AFileAboveTheLimitIsRefusedNamingTheLimitAndOpensNothing) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  Settle(100);
  QFile huge(path(QStringLiteral("huge.csv")));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write("ES,3/1/2024,5\r\n");
  ASSERT_TRUE(huge.resize(256ll * 1024 * 1024 + 1));
  huge.close();
  const Seen before = seen();
  const QString limit =
      QStringLiteral("Trades file is too large to read: QVX reads trade files of up to 256 MB (about 2.2 million "
                     "trades in the usual layout). Please split it into smaller files.");
  QString preview;
  modals.expect(QStringLiteral("QFileDialog"), [&huge](QWidget& d) { AnswerFileDialog(d, {huge.fileName()}); });
  modals.expect(QStringLiteral("Trades File Format"), [&preview](QWidget& d) {
    if (auto* why = d.findChild<QLabel*>(QStringLiteral("previewRefusal"))) preview = why->text();
    clickOk(d);
  });
  modals.expect(limit, clickOk);
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);
  EXPECT_EQ(preview, limit);
  expectAsBefore(before);
}

TEST_F(LargeFile, AFileReadToTheEndOpensWithItsChart) {
  ASSERT_TRUE(start());
  const QString file = repeatedExample(QStringLiteral("large.csv"), 70);

  program()->services().setProgressDelay(std::chrono::milliseconds(0));
  ProgressWatcher watcher(false, QStringLiteral("Reading trades"));
  // The copies follow one another, each from the example's first date again.
  openThroughTheMenu(file, QStringLiteral("Trades are out of sequence."));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished() && activeWindow(); }));
  Settle(200);

  EXPECT_TRUE(watcher.shown);
  ASSERT_TRUE(activeWindow());
  EXPECT_TRUE(activeWindow()->windowTitle().startsWith(QStringLiteral("large")));
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21140"));
  EXPECT_GT(Colours(chartPixels()), 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The document of large.csv (21,140 trades) opened to the end, the progress window to show at the
// work's first report.
class LargeReports : public LargeFile {
 protected:
  // The example's trades `copies` times (70: 21,490 trades).
  void openTheLargeDocument(int copies = 70) {
    ASSERT_TRUE(start());
    const QString file = repeatedExample(QStringLiteral("large.csv"), copies);
    openThroughTheMenu(file, QStringLiteral("Trades are out of sequence."));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished() && activeWindow(); }));
    Settle(100);
    program()->services().setProgressDelay(std::chrono::milliseconds(0));
  }

  // The large document saved as `document` and closed; the program's first, empty document stays.
  void saveAndCloseTheLargeDocument(const QString& document) {
    openTheLargeDocument();
    ASSERT_TRUE(activeWindow()->document()->doSave(document));
    chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
    ASSERT_TRUE(WaitUntil([this] { return documentWindows().size() == 1; }));
    Settle(100);
  }

  // Trades > Export (Ctrl+Alt+X) to `file`; `replace` answers the question about a file there.
  void exportTrades(const QString& file, const QString& replace = {}) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    if (!replace.isEmpty())
      modals.expect(QStringLiteral("Are you sure you want to replace contents of large trades.txt?"),
                    [replace](QWidget& d) { Click(d, replace); });
    press(QKeySequence(QStringLiteral("Ctrl+Alt+X")));
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }, 30000));
    Settle(100);
  }

  // Edit/Add (Ctrl+Alt+E): the last trade deleted, OK, and the edit applied (within `timeoutMs`).
  void deleteTheLastTrade(int timeoutMs = 30000) {
    modals.expect(QStringLiteral("EditAddDialog"), [](QWidget& d) {
      auto& editAdd = static_cast<EditAddDialog&>(d);
      editAdd.table()->selectRow(editAdd.list().count() - 1);
      Click(d, QStringLiteral("Delete Trade"));
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished() && !shownProgressWindow(); }, timeoutMs));
    Settle(200);
  }

  static QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The document windows' titles, what the user sees of the documents open.
  QStringList titles() {
    QStringList all;
    for (ChildFrame* window : documentWindows()) all << window->windowTitle();
    return all;
  }
};

// The file dialog comes first, before a line of the report is made; once the file is chosen the
// progress window shows at the export's first report, before the file is written, and the file
// then holds a line for every trade.
TEST_F(LargeReports, TradesExportChoosesTheFileFirstThenShowsItsProgress) {
  openTheLargeDocument();
  const QString file = path(QStringLiteral("large trades.txt"));
  bool fileWhenShown = true;
  ProgressWatcher watcher(false, QStringLiteral("Exporting"), [&] { fileWhenShown = QFile::exists(file); });
  exportTrades(file);

  ASSERT_TRUE(watcher.shown);
  EXPECT_EQ(watcher.text, QStringLiteral("Exporting to large trades.txt..."));
  EXPECT_EQ(watcher.shownAtReport, 1);
  EXPECT_FALSE(fileWhenShown);
  const QByteArray written = contents(file);
  EXPECT_GT(written.count("\r\n"), 21140);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A report there, Yes to replacing it, then Cancel (a click, or Escape) halfway: the report that
// was there is whole, and nothing of the new one is left beside it.
TEST_F(LargeReports, ACancelAfterAgreeingToReplaceKeepsTheFileThatWasThere) {
  openTheLargeDocument();
  const QString file = path(QStringLiteral("large trades.txt"));
  const QByteArray old = "The report the user keeps\r\n";
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ProgressStopper stopper(QStringLiteral("Exporting to large trades.txt"), 500, escape);
    exportTrades(file, QStringLiteral("Yes"));
    EXPECT_TRUE(stopper.stopped);
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    EXPECT_EQ(shownProgressWindow(), nullptr);
  }
}

// Copy in Edit/Add (Ctrl+C) shows its progress at the copy's first report, before the clipboard
// holds the copy, and puts every trade on the clipboard; Escape in its progress window leaves the
// clipboard as it was.
TEST_F(LargeReports, CopyInEditAddShowsItsProgressAndTakesCancel) {
  openTheLargeDocument();
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString clipboardWhenShown;
    ProgressWatcher watcher(cancel, QStringLiteral("Copying"),
                            [&] { clipboardWhenShown = QGuiApplication::clipboard()->text(); });
    modals.expect(QStringLiteral("EditAddDialog"), [&](QWidget& d) {
      // The key goes to the window once the window system has made it the active one.
      EXPECT_TRUE(WaitUntil([&d] { return d.isActiveWindow(); }));
      Keys(&d, QKeySequence::Copy);
      Click(d, QStringLiteral("Cancel"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 30000));
    Settle(100);

    ASSERT_TRUE(watcher.shown);
    EXPECT_EQ(watcher.text, QStringLiteral("Copying to the clipboard..."));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_EQ(clipboardWhenShown, QStringLiteral("before"));
    const QString copied = QGuiApplication::clipboard()->text();
    if (cancel) {
      EXPECT_EQ(copied, QStringLiteral("before"));
    } else {
      EXPECT_GT(copied.count(QStringLiteral("\r\n")), 21140);
    }
    EXPECT_EQ(shownProgressWindow(), nullptr);
  }
}

// Trades > Edit/Add on a long list copies and lays out its trades under the progress window:
// it shows at the work's first report, before the Edit/Add window exists, and its Cancel opens no
// window and changes nothing.
TEST_F(LargeReports, OpeningEditAddShowsItsProgressAndTakesCancel) {
  openTheLargeDocument();
  const Seen before = seen();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    bool editAddWhenShown = true;
    ProgressWatcher watcher(cancel, QStringLiteral("Opening Edit/Add Trades"), [&] {
      const QWidgetList windows = QApplication::topLevelWidgets();
      editAddWhenShown = std::any_of(windows.begin(), windows.end(),
                                     [](QWidget* w) { return qobject_cast<EditAddDialog*>(w) != nullptr; });
    });
    bool opened = false;
    if (!cancel)
      modals.expect(QStringLiteral("EditAddDialog"), [&opened](QWidget& d) {
        opened = true;
        Click(d, QStringLiteral("Cancel"));
      });
    press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    ASSERT_TRUE(WaitUntil([&] { return modals.finished() && watcher.shown; }, 30000));
    Settle(200);

    EXPECT_EQ(watcher.text, QStringLiteral("Opening Edit/Add Trades..."));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_FALSE(editAddWhenShown);
    EXPECT_EQ(opened, !cancel);
    EXPECT_EQ(shownProgressWindow(), nullptr);
    expectAsBefore(before);
  }
}

// OK in Edit/Add after a trade deleted gives the document the new list under the progress window,
// which shows at the work's first report, while the document still has every trade. Its Cancel
// brings the window back with the edit in it and the document as it was; OK then gives the
// document the list without that trade, and the calculation that follows at once keeps a window
// up, one without Cancel, as it has nothing to stop at.
TEST_F(LargeReports, OkInEditAddShowsItsProgressAndACancelGoesBackToTheEdits) {
  openTheLargeDocument();
  QString tradesWhenShown;
  ProgressWatcher watcher(true, QStringLiteral("Applying"), [&] {
    tradesWhenShown = summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(','));
  });
  ProgressWatcher calculating(false, QStringLiteral("Calculating"));
  int rows = -1, rowsWhenBack = -1;
  QString tradesWhenBack;
  modals.expect(QStringLiteral("EditAddDialog"), [&](QWidget& d) {
    auto& editAdd = static_cast<EditAddDialog&>(d);
    rows = editAdd.list().count();
    editAdd.table()->selectRow(rows - 1);
    Click(d, QStringLiteral("Delete Trade"));
    Click(d, QStringLiteral("OK"));
  });
  modals.expect(QStringLiteral("EditAddDialog"), [&](QWidget& d) {
    rowsWhenBack = static_cast<EditAddDialog&>(d).list().count();
    tradesWhenBack = summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(','));
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 30000));
  Settle(200);

  ASSERT_TRUE(watcher.shown);
  EXPECT_EQ(watcher.text, QStringLiteral("Applying the edited trades..."));
  EXPECT_EQ(watcher.shownAtReport, 1);
  EXPECT_EQ(tradesWhenShown, QStringLiteral("21140"));
  EXPECT_EQ(rowsWhenBack, rows - 1);
  EXPECT_TRUE(watcher.cancelOffered);
  ASSERT_TRUE(calculating.shown);
  EXPECT_FALSE(calculating.cancelOffered);
  EXPECT_EQ(tradesWhenBack, QStringLiteral("21140"));
  EXPECT_EQ(shownProgressWindow(), nullptr);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21139"));
}

// The saved document of a long list opened again: its trades are read under the progress window,
// which shows at the read's first report, before the document's window. Cancel there opens
// nothing; read to the end, the document opens with every trade.
TEST_F(LargeReports, ReopeningTheSavedDocumentShowsItsProgressAndTakesCancel) {
  const QString document = path(QStringLiteral("large list.qvx"));
  ASSERT_NO_FATAL_FAILURE(saveAndCloseTheLargeDocument(document));
  const Seen before = seen();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    QStringList titlesWhenShown;
    ProgressWatcher watcher(cancel, QStringLiteral("Reading trades"), [&] { titlesWhenShown = titles(); });
    modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) { AnswerFileDialog(d, {document}); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(WaitUntil([&] { return modals.finished() && watcher.shown; }, 30000));
    Settle(200);

    EXPECT_TRUE(watcher.text.startsWith(QStringLiteral("Reading trades from large")));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_EQ(titlesWhenShown, QStringList{before.title});
    EXPECT_EQ(shownProgressWindow(), nullptr);
    if (cancel) {
      expectAsBefore(before);
    } else {
      ASSERT_TRUE(WaitUntil([this] { return activeWindow() && activeWindow()->windowTitle().startsWith(QStringLiteral("large list")); }));
      Settle(100);
      EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21140"));
    }
  }
}

// The saved document opened again beside a copy its trade file's platform kept while QVX saved
// (one trade of its own): after the trades are read, the look at that copy shows its progress.
// Cancel there still opens the document, and the message names the copy as not compared; looked at
// to the end, the message names its change.
TEST_F(LargeReports, TheLookAtCopiesSavedBesideShowsItsProgressAndACancelNamesWhatItDidNotCompare) {
  const QString document = path(QStringLiteral("large list.qvx"));
  ASSERT_NO_FATAL_FAILURE(saveAndCloseTheLargeDocument(document));
  const QString copy = path(QStringLiteral("large_12172026100000_1.csv"));
  {
    QFile from(path(QStringLiteral("large.csv"))), to(copy);
    ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly));
    QByteArray lines = from.readAll();
    if (!lines.endsWith('\n')) lines += "\r\n";
    to.write(lines + "\"ES\",\"1/5/2021 12:25:00 PM\",\"3850.00\",\"1/6/2021 2:55:00 PM\",\"3888.75\",\"3823.50\",1,"
                     "\"1234.50\",\"1325.00\",1,\"35.28\",\"1\",0\r\n");
  }
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    ProgressWatcher watcher(cancel, QStringLiteral("Looking for changes saved beside"));
    QString told;
    modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) { AnswerFileDialog(d, {document}); });
    modals.expect(QStringLiteral("The trades are read from"), [&](QWidget& d) {
      if (auto* box = qobject_cast<QMessageBox*>(&d)) told = box->text();
      clickOk(d);
    });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(WaitUntil([&] { return modals.finished(); }, 30000));
    ASSERT_TRUE(WaitUntil([this] { return activeWindow() && activeWindow()->windowTitle().startsWith(QStringLiteral("large list")); }));
    Settle(100);

    EXPECT_TRUE(watcher.shown);
    EXPECT_TRUE(watcher.cancelOffered);
    // Beside the file the document reads: the import's copy of large.csv.
    EXPECT_TRUE(watcher.text.startsWith(QStringLiteral("Looking for changes saved beside large_"))) << watcher.text.toStdString();
    EXPECT_EQ(shownProgressWindow(), nullptr);
    EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21140"));
    if (cancel)
      EXPECT_TRUE(told.contains(QStringLiteral("was cancelled before it compared ") + copy)) << told.toStdString();
    else
      EXPECT_TRUE(told.contains(copy + QStringLiteral(" (1 record added or changed there)"))) << told.toStdString();
    chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
    ASSERT_TRUE(WaitUntil([this] { return documentWindows().size() == 1; }));
    Settle(100);
  }
}

// The user acting the moment the progress window of the work whose text begins with `text` has
// shown, inside the work's report that showed it: the work hears of it in that same report, so that
// a Cancel always meets the work under way, however soon it would end.
class UserAtTheWindow final : public platform::ForwardingUi {
 public:
  UserAtTheWindow(std::string text, std::function<void()> act)
      : m_text(std::move(text)), m_act(std::move(act)), m_scope(*this) {}

  bool acted = false;

  void beginProgress(const std::string& text) override {
    ForwardingUi::beginProgress(text);
    m_watching = text.rfind(m_text, 0) == 0;
  }
  bool progress(double done) override {
    bool goOn = ForwardingUi::progress(done);
    if (m_watching && !acted && shownProgressWindow()) {
      acted = true;
      m_act();
      goOn = ForwardingUi::progress(done);
    }
    return goOn;
  }

 private:
  std::string m_text;
  std::function<void()> m_act;
  platform::ScopedUi m_scope;
  bool m_watching = false;
};

// Monte Carlo (F4) on the long list shows the progress window with Cancel; run to its end it
// puts its bands on the chart and shows its results. Run again and stopped in its window, by a
// click on Cancel or by Escape, it shows no results, says nothing and leaves the chart with the
// bands of the run before (a second run to the end would draw bands of its own seed).
TEST_F(LargeReports, MonteCarloShowsItsProgressAndACancelKeepsTheResultsOfTheRunBefore) {
  openTheLargeDocument();
  const auto chartNow = [this] {
    QImage last = chartPixels();
    for (int look = 0; look < 50; ++look) {
      Settle(100);
      QImage next = chartPixels();
      if (next == last) return next;
      last = std::move(next);
    }
    return last;
  };
  const QImage plain = chartNow();
  {
    ProgressWatcher watcher(false, QStringLiteral("Running Monte Carlo"));
    bool resultsShown = false;
    modals.expect(QStringLiteral("Monte Carlo Results"), [&](QWidget& d) {
      resultsShown = true;
      static_cast<QDialog&>(d).reject();
    });
    press(QKeySequence(Qt::Key_F4));
    ASSERT_TRUE(WaitUntil([&] { return resultsShown; }, 60000));
    Settle(200);
    EXPECT_TRUE(watcher.shown);
    EXPECT_EQ(watcher.text, QStringLiteral("Running Monte Carlo analysis..."));
    EXPECT_TRUE(watcher.cancelOffered);
  }
  const QImage bands = chartNow();
  ASSERT_GT(ChangedShare(plain, bands), 0.01) << "no bands drawn";

  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    UserAtTheWindow user("Running Monte Carlo", [escape] {
      QProgressDialog* window = shownProgressWindow();
      ASSERT_TRUE(window);
      if (escape) {
        // The key the window system's way, taken in at once.
        qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        qt_handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::processEvents();
      } else {
        Click(*window, QStringLiteral("Cancel"));
      }
    });
    press(QKeySequence(Qt::Key_F4));
    ASSERT_TRUE(WaitUntil([&] { return user.acted && !shownProgressWindow(); }, 60000));
    Settle(200);
    EXPECT_TRUE(modals.finished());
    EXPECT_LT(ChangedShare(bands, chartNow()), 0.001) << "the bands of the run before are not there";
  }
}

// The window of the calculation that follows OK in Edit/Add is on the screen, painted, before the
// engine begins: the engine looks at no event until it ends, and a window not painted by then
// stays a blank box (or lets the chart show through) for as long as it runs. The screen is read
// where the desktop's pixels can be read (X11).
TEST_F(LargeReports, TheCalculationsWindowIsPaintedBeforeTheEngineRuns) {
  openTheLargeDocument();
  auto* doc = qobject_cast<MarketSystemDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc);
  RecalcSubject& subject = doc->m_recalc->subject();
  const auto engine = subject.engine;
  QString label;
  bool visible = false;
  QImage onScreen, drawn;
  subject.engine = [&](int& missing) {
    // The engine runs on a thread of its own: the screen is read on the window's.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          QProgressDialog* window = shownProgressWindow();
          if (window && label.isEmpty()) {
            label = window->labelText();
            visible = window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
            if (auto* text = window->findChild<QLabel*>()) {
              const QRect r(text->mapToGlobal(QPoint(0, 0)), text->size());
              onScreen = window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage()
                             .convertToFormat(QImage::Format_RGB32);
              drawn = text->grab().toImage().convertToFormat(QImage::Format_RGB32);
            }
          }
        },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return engine(missing);
  };
  deleteTheLastTrade();
  subject.engine = engine;

  EXPECT_EQ(label, QStringLiteral("Calculating..."));
  EXPECT_TRUE(visible);
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(Colours(onScreen), 2) << "a blank box";
    EXPECT_LT(ChangedShare(onScreen, drawn), 0.01) << "the screen does not show the window's text";
  }
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21139"));
}


// The engine's calculation after OK in Edit/Add runs while the window goes on answering: an event
// given to the window while the engine works is handled before the engine ends, so the window
// paints and its timers run however long the calculation takes.
TEST_F(LargeReports, TheWindowAnswersWhileTheEngineCalculates) {
  openTheLargeDocument();
  auto* doc = qobject_cast<MarketSystemDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc);
  RecalcSubject& subject = doc->m_recalc->subject();
  const auto engine = subject.engine;
  int runs = 0;
  bool answeredDuringTheRun = false;
  subject.engine = [&](int& missing) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
    // A bound, so that a window that does not answer fails the test rather than hangs it.
    for (int i = 0; i < 3000 && !*answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++runs;
    answeredDuringTheRun = *answered;
    return engine(missing);
  };
  deleteTheLastTrade(60000);
  subject.engine = engine;

  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(answeredDuringTheRun);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')), QStringLiteral("21139"));
}

EquityTableDialog* shownEquityTable() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* table = qobject_cast<EquityTableDialog*>(w); table && table->isVisible()) return table;
  return nullptr;
}

// Equity Table (Alt+E) on a long list takes its rows in under the progress window: it shows at
// the work's first report, before the table holds a row, and its Cancel opens no window. Run to
// its end the window lists every position; its Copy then shows its progress before the
// clipboard changes, and puts the whole table there.
TEST_F(LargeReports, TheEquityTableOfALongListShowsItsProgressAndACancelOpensNoWindow) {
  openTheLargeDocument(220);  // 66,440 trades and their fees
  auto* doc = qobject_cast<MarketSystemDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc);
  const int positions = doc->m_system.m_sequence.m_orderLength;
  ASSERT_GE(positions, EquityTableDialog::kRowsWorthAWindow);
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    int rowsWhenShown = -1;
    ProgressWatcher watcher(cancel, QStringLiteral("Opening the Equity Table"), [&] {
      const EquityTableDialog* table = shownEquityTable();
      rowsWhenShown = table ? table->model().rowCount() : 0;
    });
    press(QKeySequence(QStringLiteral("Alt+E")));
    ASSERT_TRUE(WaitUntil([&] { return watcher.shown && !shownProgressWindow(); }, 30000));
    Settle(100);
    EXPECT_EQ(watcher.text, QStringLiteral("Opening the Equity Table..."));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_TRUE(watcher.cancelOffered);
    EXPECT_EQ(rowsWhenShown, 0);
    EquityTableDialog* table = shownEquityTable();
    if (cancel) {
      EXPECT_EQ(table, nullptr);
      continue;
    }
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model().rowCount(), positions);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString clipboardWhenShown;
    ProgressWatcher copying(false, QStringLiteral("Copying"),
                            [&] { clipboardWhenShown = QGuiApplication::clipboard()->text(); });
    ASSERT_TRUE(WaitUntil([table] { return table->isActiveWindow(); }));
    Keys(table, QKeySequence::Copy);
    ASSERT_TRUE(WaitUntil([&] { return copying.shown && !shownProgressWindow(); }, 30000));
    Settle(100);
    EXPECT_EQ(copying.shownAtReport, 1);
    EXPECT_EQ(clipboardWhenShown, QStringLiteral("before"));
    EXPECT_GT(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), positions);
  }
}

// File > Save of a long list's document shows its progress at the save's first report, before the
// file is written; a Cancel there or later (Escape once the bar is halfway) leaves the file as it
// was, byte for byte, with nothing beside it, and the document modified. Save As and the save that
// closing asks for do the same: no new file, and the window stays open. Saved to its end, the file
// is the new one and the document unmodified.
TEST_F(LargeReports, SavingTheDocumentShowsItsProgressAndACancelLeavesTheFileAndTheDocumentAsTheyWere) {
  openTheLargeDocument();
  const QString document = path(QStringLiteral("large list.qvx"));
  ASSERT_TRUE(activeWindow()->document()->doSave(document));
  Settle(100);
  const QByteArray saved = contents(document);
  ASSERT_FALSE(saved.isEmpty());
  Choose(qobject_cast<ChartToolBar*>(program()->mainFrame()->chartToolBar())->plotType(),
         QStringLiteral("Plot by Month"));
  Settle(100);
  ASSERT_TRUE(activeWindow()->document()->isModified());
  const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  const QString title = activeWindow()->windowTitle();

  const QString other = path(QStringLiteral("other name.qvx"));
  struct Way {
    const char* what;
    const char* file;  // the file the save writes
    std::function<void()> save;
    bool escapeHalfway;
  } ways[] = {
      {"File > Save", "large list.qvx", [this] { press(QKeySequence::Save); }, false},
      {"File > Save, Escape halfway", "large list.qvx", [this] { press(QKeySequence::Save); }, true},
      {"File > Save As", "other name.qvx", [this, other] {
         modals.expect(QStringLiteral("Keep current file of trades"), [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
         modals.expect(QStringLiteral("QFileDialog"), [other](QWidget& d) { AnswerFileDialog(d, {other}); });
         chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")});
       }, false},
      {"File > Close, Yes to saving", "large list.qvx", [this] {
         modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
         chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
       }, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    QByteArray whenShown;
    ProgressWatcher watcher(!way.escapeHalfway, QStringLiteral("Saving"), [&] { whenShown = contents(document); });
    ProgressStopper stopper(QStringLiteral("Saving"), way.escapeHalfway ? 500 : 2000, true);
    way.save();
    ASSERT_TRUE(WaitUntil([this] { return modals.finished() && !shownProgressWindow(); }, 30000));
    Settle(100);
    ASSERT_TRUE(watcher.shown);
    EXPECT_EQ(watcher.text, QStringLiteral("Saving %1...").arg(QLatin1String(way.file)));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_TRUE(watcher.cancelOffered);
    EXPECT_EQ(whenShown, saved);
    EXPECT_EQ(stopper.stopped, way.escapeHalfway);
    EXPECT_EQ(contents(document), saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    ASSERT_TRUE(activeWindow());
    EXPECT_EQ(activeWindow()->windowTitle(), title);
    EXPECT_TRUE(activeWindow()->document()->isModified());
  }

  ProgressWatcher watcher(false, QStringLiteral("Saving"));
  press(QKeySequence::Save);
  ASSERT_TRUE(WaitUntil([] { return !shownProgressWindow(); }, 30000));
  Settle(100);
  EXPECT_TRUE(watcher.shown);
  EXPECT_NE(contents(document), saved);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

// File > Save of a long list whose trades were edited writes the trades' file, then the document,
// in one window. A Cancel while the trades are written (Escape as the bar passes a tenth) leaves
// every file in the folder as it was, byte for byte, and the document modified. The moment the trades' file takes its name, the
// window offers no Cancel any more (Escape does nothing): the document is saved with them.
TEST_F(LargeReports, SavingEditedTradesIsOneSaveThatACancelStopsUntilTheTradesTakeTheirName) {
  openTheLargeDocument();
  const QString document = path(QStringLiteral("large list.qvx"));
  ASSERT_TRUE(activeWindow()->document()->doSave(document));
  Settle(100);
  deleteTheLastTrade();
  ASSERT_TRUE(activeWindow()->document()->isModified());
  const auto folder = [this] {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
      files[name] = contents(path(name));
    return files;
  };
  const std::map<QString, QByteArray> before = folder();

  {
    ProgressWatcher watcher(false, QStringLiteral("Saving"));
    ProgressStopper stopper(QStringLiteral("Saving trades to"), 100, true);
    press(QKeySequence::Save);
    ASSERT_TRUE(WaitUntil([] { return !shownProgressWindow(); }, 30000));
    Settle(100);
    ASSERT_TRUE(watcher.shown);
    EXPECT_TRUE(watcher.text.startsWith(QStringLiteral("Saving trades to large_"))) << watcher.text.toStdString();
    EXPECT_TRUE(watcher.cancelOffered);
    EXPECT_TRUE(stopper.stopped);
    EXPECT_TRUE(folder() == before);
    EXPECT_TRUE(activeWindow()->document()->isModified());
  }

  // Where the trades took their name: the window, its Cancel and what Escape does there.
  class TheName : public platform::ForwardingUi {
   public:
    bool reached = false, cancelOffered = true;
    std::vector<QString> texts;
    void progressWithoutStop() override {
      ForwardingUi::progressWithoutStop();
      QProgressDialog* window = shownProgressWindow();
      reached = window != nullptr;
      if (!window) return;
      const QPushButton* cancel = window->findChild<QPushButton*>();
      cancelOffered = cancel && cancel->isVisibleTo(window);
      Keys(window, QKeySequence(Qt::Key_Escape));
    }
    void retitleProgress(const std::string& text) override {
      ForwardingUi::retitleProgress(text);
      texts.push_back(QString::fromStdString(text));
    }

   private:
    platform::ScopedUi m_scope{*this};
  } theName;
  press(QKeySequence::Save);
  ASSERT_TRUE(WaitUntil([] { return !shownProgressWindow(); }, 30000));
  Settle(100);
  EXPECT_TRUE(theName.reached);
  EXPECT_FALSE(theName.cancelOffered);
  EXPECT_EQ(theName.texts, std::vector<QString>{QStringLiteral("Saving large list.qvx...")});
  EXPECT_FALSE(activeWindow()->document()->isModified());
  const std::map<QString, QByteArray> after = folder();
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (const auto& [name, bytes] : after) changed += before.count(name) && before.at(name) != bytes;
  // The trades' file, one trade fewer; the document's bytes may come out the same.
  EXPECT_GE(changed, 1);
}

// The chart of a long list printed (the print dialog answered) shows its progress with Cancel
// while it draws; a Cancel drops the job and leaves the file printed to as it was, and says so.
// Run to its end, the file holds the chart, and the next print goes to the same file.
TEST_F(LargeReports, PrintingTheChartShowsItsProgressAndACancelLeavesTheFileAsItWas) {
  openTheLargeDocument();
  const QString pdf = path(QStringLiteral("chart.pdf"));
  {
    QFile before(pdf);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("before");
  }
  QPrinter& printer = SharedPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    ProgressWatcher watcher(cancel, QStringLiteral("Printing the chart"));
    if (cancel) modals.expect(QStringLiteral("Printing was cancelled: chart.pdf was left as it was."), clickOk);
    program()->mainFrame()->runCommand(cmd::FilePrintDirect);
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 30000));
    Settle(100);
    ASSERT_TRUE(watcher.shown);
    EXPECT_EQ(watcher.text, QStringLiteral("Printing the chart..."));
    EXPECT_EQ(watcher.shownAtReport, 1);
    EXPECT_TRUE(watcher.cancelOffered);
    if (cancel)
      EXPECT_EQ(contents(pdf), QByteArray("before"));
    else
      EXPECT_TRUE(contents(pdf).startsWith("%PDF"));
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*chart.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("chart.pdf")});
  }
}

}  // namespace
}  // namespace scenario
