#pragma once
// Work over a long array cut into contiguous chunks, each on a thread of its own.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <future>
#include <vector>

namespace platform {

// Runs work(begin, end) over [0, count) cut into up to `parts` contiguous chunks of about the
// same length: the first chunks each on a thread of its own, the last on the caller (a chunk
// whose thread cannot start runs on the caller too, after it). Returns once every chunk has
// ended, rethrowing the first exception any of them threw.
template <class Work>
void InChunks(std::size_t count, int parts, const Work& work) {
  const std::size_t chunks = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(parts, 1)), 1,
                                                     std::max<std::size_t>(count, 1));
  const auto bound = [&](std::size_t c) { return count / chunks * c + std::min(c, count % chunks); };
  std::vector<std::future<void>> started;
  started.reserve(chunks - 1);
  for (std::size_t c = 0; c + 1 < chunks; ++c)
    started.push_back(std::async(std::launch::async | std::launch::deferred,
                                 [&work, from = bound(c), to = bound(c + 1)] { work(from, to); }));
  std::exception_ptr failed;
  try {
    work(bound(chunks - 1), count);
  } catch (...) {
    failed = std::current_exception();
  }
  for (auto& f : started) {
    try {
      f.get();
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace platform
