#pragma once
// Where the help of every window and command of the program is: the one table behind F1,
// Shift+F1 and every Help button and Help menu item. A window is found by its help key: the
// key set with SetHelpKey when one class serves windows of different content, else its object
// name. A page may carry an anchor ("analysis_setup.htm#options"). A command's page is in its
// row of the command table (platform/commandtable.h).
#include <QString>

#include <vector>

class QWidget;

struct WindowHelpTopic {
  const char* key;   // help key or object name of the window or pane
  int context;       // the window's help context number, 0 when it has none of its own
  const char* page;  // page of resources/help, with an optional #anchor
};

struct CommandHelpTopic {
  int command;  // command id (platform/commandids.h)
  const char* page;
};

const std::vector<WindowHelpTopic>& WindowHelpTopics();
const std::vector<CommandHelpTopic>& CommandHelpTopics();

// The help key of `widget` that the table is searched with.
void SetHelpKey(QWidget* widget, const char* key);

// The page of the nearest of `widget` and its parents that has a topic; the contents page when
// none has.
QString HelpPageForWidget(const QWidget* widget);
// The page of a help context number; empty for an unknown number.
QString HelpPageForContext(int context);
// The page of a command; empty for a command without a topic.
QString HelpPageForCommand(int command);

// The contents page, which every other page can be reached from.
inline constexpr const char* kHelpContentsPage = "index.htm";
