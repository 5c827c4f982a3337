#pragma once
// Placeholder of the help window until its own implementation lands.
#include <QString>
#include <QWidget>

void ShowHelpTopic(const QString& pageName, QWidget* parent = nullptr);
