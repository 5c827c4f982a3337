// Everything the user meets of the commands, written out as text and compared with a copy kept
// under tests/: the menu bar of each kind of document and of no document (captions, keys shown,
// enabled and checked on a fresh document, the help page of each item), the toolbars (order,
// tips, pictures), the live shortcut table and the charts' context menus. The commands are
// declared in one table; any change to what that table makes shows here as a differing line.
#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QToolBar>

#include "appfixture.h"
#include "charts/viewcommands.h"
#include "framework/helptopics.h"

namespace {

// Turns the program's actions into lines of text and compares them with the kept copy, stopping at
// the first line that differs. Small helpers each render one aspect of an action, and the walks
// over menus, toolbars and shortcuts join their results. The dump runs three times into one
// string, with no document, a market system and a portfolio in turn, and the entries of the two
// context menus follow. The order of documents and fields is thus part of the kept text, so
// changing a helper changes lines in many places.
QString keysOf(const QAction* a) {
  QStringList keys;
  for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
  return keys.join(QLatin1Char(','));
}

// Gives a picture as the first 12 hex digits of an MD5 over its pixels, enough to show that it
// changed. ARGB32 takes four bytes a pixel, so the rows have no padding and only pixels are
// hashed.
QString iconOf(const QAction* a) {
  if (a->icon().isNull()) return QStringLiteral("-");
  const QImage image = a->icon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(12));
}

QString stateOf(const QAction* a) {
  QString s = a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
  if (a->isCheckable()) s += a->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
  if (a->actionGroup()) s += QStringLiteral(" group");
  return s;
}

// The command id travels in the action's data. Without a number above 0 there, the result is '-'
// and no help page is looked up; a command without a page still prints its id, followed by
// 'help=-'.
QString commandOf(const QAction* a) {
  bool ok = false;
  const int id = a->data().toInt(&ok);
  if (!ok || id <= 0) return QStringLiteral("-");
  const QString page = HelpPageForCommand(id);
  return QStringLiteral("%1 help=%2").arg(id).arg(page.isEmpty() ? QStringLiteral("-") : page);
}

void dumpMenu(QTextStream& out, const QMenu* menu, int depth) {
  const QString indent(depth * 2, QLatin1Char(' '));
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out << indent << "----\n";
    } else if (a->menu()) {
      out << indent << "[" << a->text() << "] " << (a->isEnabled() ? "on" : "off") << " name=" << a->menu()->objectName()
          << "\n";
      dumpMenu(out, a->menu(), depth + 1);
    } else {
      out << indent << a->text() << " | keys=" << keysOf(a) << " | " << stateOf(a) << " | cmd=" << commandOf(a)
          << " | tip=" << a->toolTip() << " | status=" << a->statusTip() << "\n";
    }
  }
}

class CommandTableDump : public AppTest {
 protected:
  void dump(QTextStream& out, const QString& title) {
    // Handling the pending events may change what the commands depend on, so their state is
    // brought up to date again afterwards.
    frame()->updateCommandUi();
    QApplication::processEvents();
    frame()->updateCommandUi();
    out << "=== " << title << " (menu set " << frame()->currentMenuSet() << ")\n";
    for (const QAction* top : frame()->menuBar()->actions()) {
      out << "[" << top->text() << "]\n";
      if (top->menu()) dumpMenu(out, top->menu(), 1);
    }
    for (const QToolBar* bar : frame()->findChildren<QToolBar*>()) {
      out << "toolbar " << bar->objectName() << (bar->isVisible() ? " shown" : " hidden") << "\n";
      for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
          out << "  ----\n";
          continue;
        }
        // A bar may have no widget for an action; the line then ends in an empty name.
        QWidget* w = bar->widgetForAction(a);
        out << "  " << a->text() << " | tip=" << a->toolTip() << " | icon=" << iconOf(a) << " | " << stateOf(a)
            << " | cmd=" << commandOf(a) << " | widget=" << (w ? w->objectName() : QString()) << "\n";
      }
    }
    out << "shortcuts\n";
    for (const QAction* a : frame()->actions()) {
      out << "  " << commandOf(a) << " '" << a->text() << "' keys=" << keysOf(a) << " | " << stateOf(a) << "\n";
    }
  }
};

TEST_F(CommandTableDump, MenusToolbarsAndKeysAreAsKept) {
  AppSettings::setStartHelp(1);
  ASSERT_TRUE(start());
  QString text;
  QTextStream out(&text);
  closeAllDocuments();
  dump(out, QStringLiteral("no document"));
  ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("MarketSystem")));
  ASSERT_TRUE(qobject_cast<MarketSystemDocument*>(activeDoc()));
  dump(out, QStringLiteral("market system"));
  closeAllDocuments();
  ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("Portfolio")));
  ASSERT_TRUE(qobject_cast<PortfolioDocument*>(activeDoc()));
  dump(out, QStringLiteral("portfolio"));
  for (const auto& [name, menu] : {std::pair{"market system", &MarketSystemContextMenu()},
                                   std::pair{"portfolio", &PortfolioContextMenu()}}) {
    out << "context menu of a " << name << "\n";
    // An entry with id 0 is a separator, printed as in the menus.
    for (const ContextMenuEntry& e : *menu)
      out << "  " << (e.id ? QStringLiteral("%1 %2").arg(e.id).arg(QString::fromUtf8(e.text)) : QStringLiteral("----"))
          << "\n";
  }
  out.flush();

  const QString kept = QStringLiteral(QVX_SOURCE_DIR "/tests/app/commandtable.txt");
  // With the variable set, the kept copy is replaced before the comparison, which then reads back
  // the text just written. The inner file object ends with this block, which closes the file
  // before it is opened for reading.
  if (qEnvironmentVariableIsSet("QVX_WRITE_COMMAND_DUMP")) {
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  QFile f(kept);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kept.toStdString();
  const QStringList want = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  const QStringList got = text.split(QLatin1Char('\n'));
  // Running to the longer of the two lists reports missing or extra lines at the end as '<end>'.
  // The loop stops at the first difference, since one inserted line would shift those after it.
  for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
    const QString w = i < want.size() ? want[i] : QStringLiteral("<end>");
    const QString g = i < got.size() ? got[i] : QStringLiteral("<end>");
    if (w != g) {
      ADD_FAILURE() << "line " << i + 1 << "\n kept: " << w.toStdString() << "\n  now: " << g.toStdString();
      break;
    }
  }
}

}  // namespace
