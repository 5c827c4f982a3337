#pragma once
// F1 and Shift+F1 in every window of the program. F1 shows the topic of the window or pane
// that has the keyboard focus; Shift+F1 turns the pointer into a question mark, and the next
// click shows the topic of what was clicked: a menu command or toolbar button gives the
// command's topic, anything else the topic of its pane or window. Escape leaves that mode.
// The main window's own F1 and Shift+F1 commands call the same operations.

class QWidget;

// Installs the keys for the whole application; later calls do nothing.
void InstallHelpKeys();

// Starts the mode in which the next click shows the topic of what was clicked.
void StartContextHelp();
bool InContextHelp();
