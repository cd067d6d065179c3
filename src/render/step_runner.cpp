/*
 * Runs one child process to its end while a second thread drains its standard error, then turns
 * the exit into a status. The collector thread and the calling thread share one StepText, whose
 * mutex guards the text. The order is wait, join, then read the text, so a failure message holds
 * all that the child wrote. Jobs that start their own child use the collecting and waiting parts
 * by themselves.
 */
#include "render/step_runner.h"

#include <thread>

#include <fmt/format.h>

#include "base/line_splitter.h"
#include "base/log.h"
#include "base/unicode.h"
#include "render/child_text.h"
#include "render/os_error.h"

namespace tv::render {

void StepText::append(std::string_view line) {
  std::lock_guard lk(mu_);
  text_ += line;
}

std::string StepText::snapshot() const {
  std::lock_guard lk(mu_);
  return text_;
}

void collect_step_stderr(base::UniqueFd pipe, std::shared_ptr<StepText> text) {
  base::for_each_line(pipe, {.keep_newline = true},
                      [&](std::string_view line) { text->append(base::text::lossy_utf8(line)); });
}

base::Result<std::optional<base::RunResult>> wait_for_step(base::Subprocess& child,
                                                           const std::atomic<bool>* cancel) {
  // The flag is looked at before each wait, so a cancel raised before the call kills the child
  // without one poll passing. A null `cancel` means the wait can't be cut short.
  for (;;) {
    if (cancel && cancel->load()) {
      // Kill comes before wait: the other way round, this would block until the child ended by
      // itself.
      child.kill();
      (void)child.wait();
      return std::optional<base::RunResult>();
    }
    // The child's end wakes this at once: a render's cut and merge run back
    // to back, and a sleep past each end would add to the whole render.
    auto polled = child.wait_for(kStepPollMs);
    if (!polled.ok()) {
      child.kill();
      (void)child.wait();
      return polled.error();
    }
    // An empty value from wait_for means the poll ran out with the child still running, so the
    // loop goes on. It must not be returned, since callers read an empty value as cancelled.
    if (polled->has_value()) return polled;
  }
}

base::Status run_render_step(const std::vector<std::string>& argv, std::string_view label,
                             const std::atomic<bool>& cancel) {
  const std::string command = command_text(argv);
  const std::string tag = fmt::format("render:{}", label);
  base::diag(tag, "$ {}", command);
  const std::string description = fmt::format("{} (cmd: {})", label, command);

  auto child = base::Subprocess::start(
      {.argv = argv,
       .pipe_stdin = false,
       .pipe_stdout = false,
       .pipe_stderr = true,
       .priority = base::WorkPriority::background});
  if (!child.ok()) return os_error(fmt::format("spawn {}", description), child.error());

  auto text = std::make_shared<StepText>();
  std::thread collector(collect_step_stderr, child->take_stderr(), text);
  auto ended = wait_for_step(*child, &cancel);
  // Joined before any return below, because destroying a joinable std::thread terminates the
  // program.
  collector.join();
  if (!ended.ok()) return os_error(fmt::format("wait {}", description), ended.error());
  if (!ended->has_value()) return base::make_error("{} cancelled", label);
  const base::RunResult& status = **ended;
  if (status.success()) return base::ok_status();
  const std::string err = text->snapshot();
  base::diag(tag, "exit {} stderr:\n{}", exit_text(status), err);
  return base::make_error("{} failed (exit {}): {}", label, exit_text(status),
                          std::string(base::text::trim(err)));
}

}  // namespace tv::render
