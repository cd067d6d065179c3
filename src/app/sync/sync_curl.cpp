/*
 * Builds and runs sync's curl processes and keeps a set of those running. A request becomes an
 * argv plus a config text, the child is started and registered, an optional feed writes its input,
 * and the exit result comes back with the collected error text. The limits and the set of children
 * are shared between threads, each behind its own mutex.
 */
#include "app/sync/sync_curl.h"

#include <mutex>
#include <set>

#include "app/backend/curl_command.h"
#include "app/sync/sign_out_stop.h"
#include "base/unicode.h"

namespace tv {
namespace {

std::mutex limits_mu;
SyncTransferLimits current_limits;

// The children running now; an owner leaves the set before its child object
// goes, so a kill never reaches a destroyed one.
std::mutex children_mu;
// Never destroyed: sync's detached threads may still reach it while the process exits.
std::set<base::Subprocess*>& children = *new std::set<base::Subprocess*>;

// Keeps a child in the set for its own lifetime. kill_sync_curl_children holds children_mu through
// its whole loop, so the destructor waits for a kill under way before the child may go.
class RegisteredChild {
 public:
  explicit RegisteredChild(base::Subprocess& child) : child_(child) {
    std::lock_guard lock(children_mu);
    children.insert(&child_);
  }
  ~RegisteredChild() {
    std::lock_guard lock(children_mu);
    children.erase(&child_);
  }
  RegisteredChild(const RegisteredChild&) = delete;
  RegisteredChild& operator=(const RegisteredChild&) = delete;

 private:
  base::Subprocess& child_;
};

// 15000 ms gives "15.000" and 1050 ms gives "1.050"; without the zero padding the latter would
// read as 1.50 seconds.
std::string seconds_text(std::chrono::milliseconds ms) {
  return fmt::format("{}.{:03}", ms.count() / 1000, ms.count() % 1000);
}

}  // namespace

void set_sync_transfer_limits(const SyncTransferLimits& limits) {
  std::lock_guard lock(limits_mu);
  current_limits = limits;
}

SyncTransferLimits sync_transfer_limits() {
  std::lock_guard lock(limits_mu);
  return current_limits;
}

base::Result<SyncCurlCommand> build_sync_curl_command(const SyncCurlRequest& request) {
  // Just the config text of this result is used, for the address and headers; the request's own
  // options go straight into argv below.
  auto built = build_curl_command(CurlRequest{
      .options = {}, .headers = request.headers, .body = std::nullopt, .url = request.url});
  if (!built.ok()) return built.error();
  const SyncTransferLimits limits = sync_transfer_limits();
  SyncCurlCommand cmd;
  // -f turns an HTTP status of 400 or more into a failing exit; -s drops the progress meter while
  // -S keeps the error text that run_sync_curl collects. The default limits end up as "15.000",
  // "1024" and "60".
  cmd.argv = {"curl",
              "-sS",
              "-fS",
              "--proto",
              "=http,https",
              "--proto-redir",
              "=http,https",
              "--connect-timeout",
              seconds_text(limits.connect),
              "--speed-limit",
              std::to_string(limits.low_speed_bytes),
              "--speed-time",
              std::to_string(limits.low_speed_window.count())};
  cmd.argv.insert(cmd.argv.end(), request.options.begin(), request.options.end());
  // Descriptor 3 is filled from cmd.config through fd3_input in run_sync_curl, so argv and config
  // belong together.
  cmd.argv.insert(cmd.argv.end(), {"--config", "/dev/fd/3"});
  cmd.config = std::move(built->config);
  return cmd;
}

base::Result<SyncCurlResult> run_sync_curl(const SyncCurlRequest& request,
                                           const std::function<base::Status(int fd)>& feed) {
  if (SYNC_SIGNED_OUT.load()) return base::Error("sync stopped");
  auto cmd = build_sync_curl_command(request);
  if (!cmd.ok()) return cmd.error();
  std::string err;
  std::mutex err_mu;
  base::Subprocess::Options opts;
  opts.argv = std::move(cmd->argv);
  opts.fd3_input = std::move(cmd->config);
  opts.pipe_stdin = static_cast<bool>(feed);
  opts.pipe_stdout = false;
  opts.on_stderr_line = [&](std::string_view line) {
    std::lock_guard lock(err_mu);
    // The size is tested before the append: the line that crosses 4096 bytes is kept whole and
    // later ones are dropped.
    if (err.size() < 4096) err.append(line).append("\n");
  };
  opts.priority = base::WorkPriority::background;
  auto child = base::Subprocess::start(std::move(opts));
  if (!child.ok()) return child.error();
  SyncCurlResult out;
  {
    // Registered through both the feed and the wait, so a kill can end either; the block closes
    // before the child object is destroyed.
    RegisteredChild registered(*child);
    if (feed) {
      // Lives just for this block, so the pipe is closed before the wait. A curl reading its body
      // from there needs the end of input to finish.
      base::UniqueFd in = child->take_stdin();
      // A feed that gave up (its file changed) must not leave curl waiting
      // for the rest of a body it announced.
      if (!feed(in.get()).ok()) child->kill();
    }
    out.run = child->wait();
  }
  std::lock_guard lock(err_mu);
  out.stderr_text = std::string(base::text::trim(base::text::lossy_utf8(err)));
  return out;
}

void kill_sync_curl_children() {
  std::lock_guard lock(children_mu);
  // The set is left unchanged here; each child leaves it when its RegisteredChild ends.
  for (auto* child : children) child->kill();
}

}  // namespace tv
