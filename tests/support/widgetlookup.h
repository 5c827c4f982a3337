#pragma once
// Finding a form's controls by object name and typing into them, for widget tests.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace widgettest {

// The child named `name`; a test failure when the form has none.
template <class T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromUtf8(name));
  EXPECT_TRUE(c) << name;
  return c;
}

// Replaces the edit's text as a user would, key by key.
inline void typeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

}  // namespace widgettest
