#include "render/step_runner.h"

#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/unicode.h"
#include "render/line_splitter.h"

namespace tv::render {

void StepText::append(std::string_view line) {
  std::lock_guard lk(mu_);
  text_ += line;
}

std::string StepText::snapshot() const {
  std::lock_guard lk(mu_);
  return text_;
}

void collect_step_stderr(UniqueFd pipe, std::shared_ptr<StepText> text) {
  for_each_line(pipe, true,
                [&](std::string_view line) { text->append(base::text::lossy_utf8(line)); });
}

base::Status run_render_step(const std::vector<std::string>& argv, std::string_view label,
                             const std::atomic<bool>& cancel) {
  const std::string command = command_text(argv);
  const std::string tag = fmt::format("render:{}", label);
  base::diag(tag, "$ {}", command);
  const std::string description = fmt::format("{} (cmd: {})", label, command);

  auto child =
      Child::spawn(argv, Child::Stdio{.pipe_in = false, .pipe_out = false, .pipe_err = true});
  if (!child.ok()) return child.error().wrap(fmt::format("spawn {}", description));

  auto text = std::make_shared<StepText>();
  std::thread collector(collect_step_stderr, child->take_stderr(), text);

  for (;;) {
    if (cancel.load()) {
      child->kill();
      (void)child->wait();
      collector.join();
      return base::make_error("{} cancelled", label);
    }
    auto polled = child->try_wait();
    if (!polled.ok()) {
      child->kill();
      (void)child->wait();
      collector.join();
      return polled.error().wrap(fmt::format("wait {}", description));
    }
    if (polled->has_value()) {
      collector.join();
      const ExitStatus status = **polled;
      if (status.success()) return base::ok_status();
      const std::string err = text->snapshot();
      base::diag(tag, "exit {} stderr:\n{}", status.text(), err);
      return base::make_error("{} failed (exit {}): {}", label, status.text(),
                              std::string(base::text::trim(err)));
    }
    base::clock().sleep_ms(kStepPollMs);
  }
}

}  // namespace tv::render
