#pragma once
// The program's help: short HTML topics compiled in under resources/help, shown in one
// help window that every caller (F1, Shift+F1, Help buttons, the welcome window) shares.
#include <QString>

class QWidget;

// Shows the topic page `pageName` (for example "quick_steps.htm", or "analysis_setup.htm#options"
// for a section of it) in the help window, making the window on first use and raising it
// afterwards. An empty or unknown name shows the contents page. `parent` only places a newly
// made window over the caller; the window itself has no owner, so it stays open when a dialog
// that opened it closes. Opened while a modal dialog runs, the help window is modal itself, so
// that it can be read and scrolled; Escape closes it and returns to the dialog.
void ShowHelpTopic(const QString& pageName, QWidget* parent = nullptr);

// The topic of `widget`'s window or pane (framework/helptopics.h), shown over it.
void ShowHelpFor(QWidget* widget);

// The title of the page that ShowHelpTopic shows for `pageName`.
QString HelpTopicTitle(const QString& pageName);
