#pragma once
// The program's help: short HTML topics compiled in under resources/help, shown in one
// help window that every caller (F1, Help Topics, the welcome window) shares.
#include <QString>

class QWidget;

// Shows the topic page `pageName` (for example "quick_steps.htm") in the help window, making the
// window on first use and raising it afterwards. An empty or unknown name shows the index page.
// `parent` only places a newly made window over the caller; the window itself has no owner, so
// it stays open when a dialog that opened it closes and is usable while that dialog is modal.
void ShowHelpTopic(const QString& pageName, QWidget* parent = nullptr);

// The title of the page that ShowHelpTopic shows for `pageName`.
QString HelpTopicTitle(const QString& pageName);
