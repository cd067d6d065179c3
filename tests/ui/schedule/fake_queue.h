#pragma once
// A posting queue of the test's own behind ScheduleServices: it keeps posts
// and accounts, logs each call ("fetch", "accounts", "cancel p1", "post p1",
// "url k"), fails the calls it is told to fail, and holds a named call on the
// pool until the test lets it go. A fetch answers with the queue as it was
// when the call started, as a slow backend reply would.

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/schedule/scheduled_tasks.h"

namespace tv::schedule_test {

struct Hold {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

class FakeQueue {
 public:
  std::vector<ScheduledPost> posts;
  std::vector<XAccount> accounts;
  std::map<std::string, std::string> failures;  // call -> error message
  std::map<std::string, std::string> urls;      // media key -> address

  // Holds the next call named `call` until release.
  std::shared_ptr<Hold> hold(const std::string& call) {
    std::lock_guard lk(mu_);
    auto h = std::make_shared<Hold>();
    holds_[call] = h;
    return h;
  }
  std::vector<std::string> calls() {
    std::lock_guard lk(mu_);
    return calls_;
  }
  std::size_t count(const std::string& call) {
    std::lock_guard lk(mu_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
  }

  std::shared_ptr<const ScheduleServices> services() {
    ScheduleServices s;
    s.fetch_accounts = [this](const Session&) -> base::Result<std::vector<XAccount>> {
      auto snapshot = enter("accounts");
      if (auto e = failure("accounts")) return base::Error(*e);
      return snapshot.accounts;
    };
    s.fetch_posts = [this](const Session&) -> base::Result<std::vector<ScheduledPost>> {
      auto snapshot = enter("fetch");
      if (auto e = failure("fetch")) return base::Error(*e);
      return snapshot.posts;
    };
    s.cancel_post = [this](const Session&, const std::string& id) -> base::Status {
      enter("cancel " + id);
      if (auto e = failure("cancel " + id)) return base::Error(*e);
      std::lock_guard lk(mu_);
      std::erase_if(posts, [&](const ScheduledPost& p) { return p.id == id; });
      return base::ok_status();
    };
    s.post_now = [this](const Session&, const ScheduledPost& p) -> base::Result<std::string> {
      enter("post " + p.id);
      if (auto e = failure("post " + p.id)) return base::Error(*e);
      return "https://x.example/status/" + p.id;
    };
    s.media_url = [this](const Session&, const std::string& key) -> base::Result<std::string> {
      enter("url " + key);
      std::lock_guard lk(mu_);
      auto it = urls.find(key);
      if (it == urls.end()) return base::Error("Image not found.");
      return it->second;
    };
    s.decide_media = [](const std::vector<ScheduledPost>& posts) { return decide_post_media(posts); };
    return std::make_shared<const ScheduleServices>(std::move(s));
  }

 private:
  struct Snapshot {
    std::vector<ScheduledPost> posts;
    std::vector<XAccount> accounts;
  };
  Snapshot enter(const std::string& call) {
    std::shared_ptr<Hold> h;
    Snapshot snap;
    {
      std::lock_guard lk(mu_);
      calls_.push_back(call);
      snap = {posts, accounts};
      if (auto it = holds_.find(call); it != holds_.end()) {
        h = it->second;
        holds_.erase(it);
      }
    }
    if (h) {
      h->started.set_value();
      h->released.wait();
    }
    return snap;
  }
  std::optional<std::string> failure(const std::string& call) {
    std::lock_guard lk(mu_);
    auto it = failures.find(call);
    if (it == failures.end()) return std::nullopt;
    return it->second;
  }

  std::mutex mu_;
  std::vector<std::string> calls_;
  std::map<std::string, std::shared_ptr<Hold>> holds_;
};

}  // namespace tv::schedule_test
