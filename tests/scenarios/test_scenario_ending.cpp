// The program asked to end by a signal, as a session that ends or `kill` asks it: it ends as
// Exit ends when the user answers No to saving. A document made from a trade file and never
// saved takes the copy of its trades and its locks with it, also when a dialog was open.
#include <QDir>
#include <QFile>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

class Ending : public Scenario {
 protected:
  QStringList filesHere() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // Opens a trade file as a new document, then sends the program `signal`, while the document's
  // setup sheet is open when `dialogOpen`, and lets the program run until it ends.
  void endBySignalAfterOpeningATradeFile(int signal, bool dialogOpen) {
    ASSERT_TRUE(start());
    const QString file = example(QStringLiteral("es-futures-default.csv"));
    const QStringList before = filesHere();
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    modals.expect(QStringLiteral("Trades File Format"), [](QWidget& d) { Click(d, QStringLiteral("OK")); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(WaitUntil([this] { return modals.finished() && activeWindow(); }));
    Settle(100);
    // The document made its copy of the trades (and holds locks) beside the trade file.
    ASSERT_GT(filesHere().size(), before.size()) << filesHere().join(QLatin1Char(' ')).toStdString();

    if (dialogOpen) {
      modals.expect(QStringLiteral("SetupDialog"), [signal](QWidget&) { ::kill(::getpid(), signal); });
      press(QKeySequence(Qt::Key_F2));
    } else {
      QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
    }
    program()->exec();

    EXPECT_TRUE(modals.finished());
    EXPECT_TRUE(documentWindows().isEmpty());
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_EQ(filesHere(), before);
  }
};

TEST_F(Ending, SigtermLeavesNothingOfANeverSavedDocumentBehind) { endBySignalAfterOpeningATradeFile(SIGTERM, false); }

TEST_F(Ending, SighupWhileADialogIsOpenLeavesNothingBehindEither) { endBySignalAfterOpeningATradeFile(SIGHUP, true); }

}  // namespace
}  // namespace scenario
