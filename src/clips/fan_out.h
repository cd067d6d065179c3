#pragma once
// One short-lived worker thread per item, all started before any is awaited:
// the language-model passes that make one call per sentence or per clip.
// Workers only compute; the caller alone uses the results, in item order.

#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tv {

// The result of `work` for every item, in item order; nothing for a worker
// that threw. Throws std::system_error when a thread cannot be started, after
// waiting for the workers already running.
template <class Item, class R>
std::vector<std::optional<R>> fan_out(const std::vector<Item>& items,
                                      const std::function<R(const Item&)>& work) {
  std::vector<std::optional<R>> results(items.size());
  std::vector<std::thread> workers;
  workers.reserve(items.size());
  try {
    for (std::size_t i = 0; i < items.size(); ++i) {
      workers.emplace_back([&results, &items, &work, i] {
        try {
          results[i].emplace(work(items[i]));
        } catch (...) {
          results[i].reset();
        }
      });
    }
  } catch (const std::system_error&) {
    for (auto& w : workers) w.join();
    throw;
  }
  for (auto& w : workers) w.join();
  return results;
}

}  // namespace tv
