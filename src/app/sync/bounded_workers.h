#pragma once
// The transfers of one sync batch side by side, bounded: each direction has
// its own limit on simultaneous curl children.

#include <algorithm>
#include <cstddef>

#include "base/thread_pool.h"

namespace tv {

// Calls `f(i)` for every `i` below `n` on at most `max_threads` threads (the
// caller's among them), each taking the next index; returns once all ended.
template <class F>
void run_bounded(std::size_t n, std::size_t max_threads, F f) {
  if (n == 0) return;
  base::ThreadPool pool(static_cast<unsigned>(std::min(n, max_threads) - 1));
  base::parallel_for(pool, n, f);
}

}  // namespace tv
