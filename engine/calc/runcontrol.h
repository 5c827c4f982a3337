#pragma once
// The run state of a market system's long operations: whether one is going on, whether the user
// asked it to stop, the Monte Carlo run that may still be storing its results on its own thread,
// and the progress of a sizing optimisation. Other threads read it while such an operation runs.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/calc/optimprogress.h"
#include "platform/event.h"

// Why the last Monte Carlo run that did not finish stopped; the window that shows it words it.
// A cancelled run is no failure: it left the results as they were before it.
enum class MonteCarloError { None, Failed, Cancelled };

struct RunControl {
  RunControl() = default;
  // A copy (the working copy of a dialog, a worker's copy) is busy or cancelled as its source
  // is; the keep-best request, the Monte Carlo state, error and event and the optimiser
  // progress are its own, fresh.
  RunControl(const RunControl& other) { operator=(other); }
  // Takes the busy and cancel flags; everything else keeps the target's values.
  RunControl& operator=(const RunControl& other) {
    busy.store(other.busy.load());
    cancel.store(other.cancel.load());
    return *this;
  }
  // What a market system left without trades starts from: no run, no cancel.
  void ClearFlags() {
    busy = 0;
    cancel = 0;
    cancelKeepBest = 0;
  }

  std::atomic<std::int32_t> busy{0};
  std::atomic<std::int32_t> cancel{0};
  // With cancel: the optimisation stops but keeps the best value found so far.
  std::atomic<std::int32_t> cancelKeepBest{0};
  // Set while a Monte Carlo run started on its own thread may still store its results in the
  // system; until it is cleared the Monte Carlo results are not read.
  std::atomic<std::int32_t> mcRunning{0};
  // Iterations of the Monte Carlo run under way that have written their results, for the window
  // that shows how far it is.
  std::atomic<std::int64_t> mcIterationsDone{0};
  // The groups of iterations still under way, in kMonteCarloParts of an iteration.
  std::atomic<std::int64_t> mcIterationPartsDone{0};
  MonteCarloError mcError = MonteCarloError::None;
  platform::Event mcDone;  // automatic reset, initially not signalled
  OptimProgress optProgress;
};
