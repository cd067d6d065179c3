#pragma once
// The one routine every ffmpeg step of a render (cut, merge) runs through: it
// logs the command, collects the child's standard error, polls the cancel flag
// and words the outcome as the share step shows it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "base/unique_fd.h"

namespace tv::render {

// How often a running step looks at the cancel flag (its child's end is
// seen at once).
inline constexpr int kStepPollMs = 120;

// Standard-error text of one child, shared by its collector and the step.
class StepText {
 public:
  void append(std::string_view line);
  std::string snapshot() const;

 private:
  mutable std::mutex mu_;
  std::string text_;
};

// Reads the child's standard error to its end, line by line (each line kept
// with its line break). Bytes that are not UTF-8 are replaced, never a reason
// to stop: a child that is not drained could block on a full pipe.
void collect_step_stderr(base::UniqueFd pipe, std::shared_ptr<StepText> text);

// Waits for `child` to end and says how, looking at `cancel` every
// kStepPollMs. With `cancel` set meanwhile, kills the child's whole process group, reaps it and
// gives nothing. The error is the system's when the child's status cannot be
// read; the child is then killed and reaped as well.
base::Result<std::optional<base::RunResult>> wait_for_step(base::Subprocess& child,
                                                           const std::atomic<bool>* cancel);

// Runs `argv` to its end. Errors (full text by chain()):
//   "spawn {label} (cmd: {command})" caused by the system error,
//   "wait {label} (cmd: {command})" caused by the system error,
//   "{label} failed (exit status: N): {stderr trimmed}",
//   "{label} cancelled".
base::Status run_render_step(const std::vector<std::string>& argv, std::string_view label,
                             const std::atomic<bool>& cancel);

}  // namespace tv::render
