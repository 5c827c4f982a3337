#pragma once
// The signals that ask a program to end (SIGTERM from kill or a session that ends, SIGHUP from
// a terminal that closes) as a signal of the event loop. The handler itself only writes the
// signal's number into a pipe, which is all a handler may safely do; a notifier on the pipe's
// other end reports it on the user-interface thread, where the program can end as it chooses.
// One watcher at a time; the handlers it replaced come back when it goes.
#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 Q_SIGNALS:
  void received(int signal);

 private:
  void readPipe();

  int m_pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> m_notifier;
  struct sigaction m_previousTerm {};
  struct sigaction m_previousHup {};
  bool m_installed = false;
};
