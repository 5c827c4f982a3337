#include "framework/helpwindow.h"

void ShowHelpTopic(const QString&, QWidget*) {}
