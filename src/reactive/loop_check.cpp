/*
 * Decides whether a signal access may go on: both checks ask on_loop_thread() first and pass a
 * failure to off_loop, which aborts or logs as the shared, changeable policy says.
 */
#include "reactive/loop_check.h"

#include <atomic>
#include <cstdlib>

#include "base/log.h"
#include "reactive/async/executor.h"

namespace tv::rx {
namespace {

#ifdef NDEBUG
constexpr OffLoopPolicy kDefaultPolicy = OffLoopPolicy::Refuse;
#else
constexpr OffLoopPolicy kDefaultPolicy = OffLoopPolicy::Abort;
#endif

std::atomic<OffLoopPolicy> g_policy{kDefaultPolicy};
std::atomic<bool> g_read_logged{false};
std::atomic<bool> g_write_logged{false};

void off_loop(const char* what, std::atomic<bool>& logged) {
  if (g_policy.load() == OffLoopPolicy::Abort) {
    base::diag("reactive", "signal {} off the loop thread: signals belong to the loop thread", what);
    std::abort();
  }
  // exchange returns the old value, so when several threads fail at once only one logs. Reads and
  // writes have separate flags, so a logged read does not silence the first write.
  if (!logged.exchange(true))
    base::diag("reactive", "signal {} off the loop thread ({}); further ones are not logged", what,
               what[0] == 'r' ? "answered without subscribing" : "refused");
}

}  // namespace

OffLoopPolicy off_loop_policy() {
  return g_policy.load();
}

void set_off_loop_policy(OffLoopPolicy p) {
  g_policy.store(p);
}

bool check_loop_read() {
  if (on_loop_thread()) return true;
  off_loop("read", g_read_logged);
  // Seen only under Refuse, since off_loop does not return under Abort.
  return false;
}

bool check_loop_write() {
  if (on_loop_thread()) return true;
  off_loop("write", g_write_logged);
  return false;
}

}  // namespace tv::rx
