/*
 * Turns SIGTERM and SIGHUP into a Qt signal by way of a pipe: the handler writes a byte, the
 * notifier wakes the event loop and readPipe emits received.
 */
#include "framework/terminationsignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

volatile std::sig_atomic_t g_writeEnd = -1;

extern "C" void writeSignalToPipe(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a request to end: losing this one loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (g_writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Set before the handlers go in, so that they find a pipe to write to.
  g_writeEnd = m_pipe[1];
  m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
  struct sigaction action {};
  action.sa_handler = writeSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &m_previousTerm);
  ::sigaction(SIGHUP, &action, &m_previousHup);
  m_installed = true;
}

TerminationSignals::~TerminationSignals() {
  // The old handlers return before the pipe is closed.
  if (m_installed) {
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGHUP, &m_previousHup, nullptr);
    g_writeEnd = -1;
  }
  m_notifier.reset();
  for (int fd : m_pipe)
    if (fd >= 0) ::close(fd);
}

void TerminationSignals::readPipe() {
  // The read end does not block, so the loop ends once the pipe is empty.
  unsigned char byte = 0;
  while (::read(m_pipe[0], &byte, 1) == 1) Q_EMIT received(byte);
}
