#pragma once
// Where the save of a document's file stands, between the thread that makes its bytes and writes
// them to a temporary beside the file, and the window's thread, which shows the bar and hears the
// user's Cancel meanwhile. A Cancel counts up to the moment the new file is whole beside the old
// one and about to take its name: the temporary is then dropped, and the file on disk and the
// document are as they were. From that moment on the save is done, and a Cancel comes too late.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

// The user stopped the save before the new file took the name.
class DocumentSaveStopped : public std::runtime_error {
 public:
  DocumentSaveStopped() : std::runtime_error("the save was stopped") {}
};

class DocumentSaveSteps {
 public:
  // Where the bar stands once the bytes are made, and once they are written (the sync follows).
  static constexpr double kMade = 0.2, kWritten = 0.95;

  // `report` tells the bar the share done and answers false once the user asked to stop; it is
  // called on the thread that makes this object (the window's), and only there.
  explicit DocumentSaveSteps(std::function<bool(double)> report);
  DocumentSaveSteps(const DocumentSaveSteps&) = delete;
  DocumentSaveSteps& operator=(const DocumentSaveSteps&) = delete;

  // ---- the thread that makes and writes the bytes
  void made();
  void wrote(std::size_t done, std::size_t total);
  // Throws DocumentSaveStopped once the user asked to stop.
  void stopIfAsked() const;
  // The new file is whole beside the old one: the last moment at which a Cancel keeps the old
  // one. The window's thread looks at the user once more before the answer, so that a Cancel
  // given up to this moment is never lost; throws DocumentSaveStopped after one.
  void lastStop();

  // ---- the window's thread
  // Tells the bar how far the save has come (and answers a last stop that waits); false once
  // the user asked to stop.
  bool look();
  bool stopped() const { return m_stop.load(); }

 private:
  std::function<bool(double)> m_report;
  std::thread::id m_window;
  std::atomic<double> m_done{0.0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_atLastStop{false};
  std::mutex m_mutex;
  std::condition_variable m_looked;
  bool m_lookedAtLastStop = false;
};
