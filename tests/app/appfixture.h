#pragma once
// A running application on a clean profile for the user-interface tests: scripted messages
// and file choices, scripted dialogs, and small document files written by the engine.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/portfoliodocument.h"
#include "app/application.h"
#include "app/marketsystemdocument.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfoliodocument.h"
#include "framework/appsettings.h"
#include "framework/dialogrunner.h"
#include "support/recordinguiservices.h"

class AppTest : public ::testing::Test {
 protected:
  AppTest()
      : m_dialogs([this](QDialog& d) {
          shownDialogs.push_back(d.objectName().toStdString());
          auto it = dialogAnswers.find(d.objectName().toStdString());
          return it == dialogAnswers.end() ? int(QDialog::Rejected) : it->second(d);
        }) {
    AppSettings::clear();
  }
  ~AppTest() override {
    closeApp();
    AppSettings::clear();
  }

  // Starts the program with these arguments after the program name.
  bool start(QStringList args = {}) {
    app = std::make_unique<Application>();
    const bool ok = app->InitInstance(QStringList{QStringLiteral("qvx")} + args);
    QApplication::processEvents();
    return ok;
  }
  // Ends the program as a user closing its window would (the documents must be closable).
  void quit() {
    ASSERT_TRUE(app);
    frame()->close();
    QApplication::processEvents();
    app.reset();
    QApplication::processEvents();
  }
  void closeApp() {
    app.reset();
    QApplication::processEvents();
  }

  MainWindow* frame() const { return app->m_pMainFrame; }
  QStringList windowTitles() const {
    QStringList titles;
    for (ChildFrame* f : frame()->frames()) titles << f->windowTitle();
    return titles;
  }
  Document* activeDoc() const { return frame()->activeDocument(); }
  // Closes every document window without questions.
  void closeAllDocuments() {
    for (Document* d : app->docManager().documents()) {
      d->setModifiedFlag(false);
      d->onCloseDocument();
    }
    QApplication::processEvents();
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  // An empty market-system document file written by the engine.
  QString writeMarketSystem(const QString& name) {
    MarketSystem ms;
    QVX2ChartFormat format;
    std::int32_t version = 0;
    EXPECT_EQ(SaveMarketSystemDocument(path(name).toStdString(), ms, format, version), DocumentSaveStatus::Saved);
    return path(name);
  }
  QString writePortfolio(const QString& name) {
    Portfolio p;
    PortChartFormat format;
    std::int32_t version = 0;
    EXPECT_EQ(SavePortfolioDocument(path(name).toStdString(), p, format, version), DocumentSaveStatus::Saved);
    return path(name);
  }
  QString writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path(name);
  }
  // Copies the example documents, with the trade files they name, into the test's folder, so that
  // the test may change them.
  void copyExampleDocuments() {
    for (const char* f : {"es-futures.qvx", "es-futures-default.csv", "cl-crude.qvx", "cl-executions.xml",
                          "futures-portfolio.qvxport"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(QVX_SOURCE_DIR "/examples/") + QString::fromLatin1(f),
                              path(QString::fromLatin1(f))));
  }
  // The program started with no start-up help and no document open, beside copies of the
  // example documents the test may change.
  void startBesideExampleCopies() {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    copyExampleDocuments();
  }
  static QByteArray readBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  RecordingUiServices ui;
  std::vector<std::string> shownDialogs;
  std::map<std::string, std::function<int(QDialog&)>> dialogAnswers;
  std::unique_ptr<Application> app;

 private:
  ScopedDialogScript m_dialogs;
};
