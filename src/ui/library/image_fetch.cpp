#include "ui/library/image_fetch.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/log.h"
#include "ui/player/stage_wishes.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct Fetches {
  std::mutex mu;
  EnsureLocal ensure;
  std::map<fs::path, std::shared_future<base::Status>> running;
};

Fetches& fetches() {
  // Never destroyed: a detached fetch may still end while the process exits.
  static auto* f = new Fetches();
  return *f;
}

}  // namespace

void set_image_ensure_local(EnsureLocal ensure) {
  std::lock_guard lk(fetches().mu);
  fetches().ensure = std::move(ensure);
}

std::shared_future<base::Status> fetch_image_file(const fs::path& path) {
  Fetches& f = fetches();
  std::lock_guard lk(f.mu);
  if (auto it = f.running.find(path); it != f.running.end()) return it->second;
  EnsureLocal ensure = f.ensure ? f.ensure : stage_files().ensure_local;
  auto done = std::make_shared<std::promise<base::Status>>();
  std::shared_future<base::Status> shared = done->get_future().share();
  f.running.emplace(path, shared);
  std::thread([path, ensure = std::move(ensure), done] {
    base::Status st = ensure(path);
    if (!st)
      base::diag("images", "fetch original {} failed: {}", path.string(), st.error().chain());
    {
      // Gone from the table before anyone hears the end: an asker after this
      // finds the file in place (or starts a new attempt after a failure).
      std::lock_guard lk(fetches().mu);
      fetches().running.erase(path);
    }
    done->set_value(std::move(st));
  }).detach();
  return shared;
}

}  // namespace tv
