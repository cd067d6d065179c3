/*
 * Answers a file dialog by popping the front of a JSON queue on disk. The overload without
 * arguments finds the file through the environment and passes it to the other, which reads,
 * parses, takes one entry and writes back the rest. No state is kept in memory, so each call reads
 * the file afresh. Failures are logged and return an empty vector, the same value a queued []
 * gives.
 */
#include "desktop/automation_file_answers.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace tv::desktop {

namespace fs = std::filesystem;

std::vector<fs::path> take_automation_file_answer(const fs::path& queue_file) {
  auto text = base::read_file(queue_file);
  if (!text.ok()) {
    base::diag("automation", "no file-dialog answer queued ({}): cancelled", text.error().chain());
    return {};
  }
  auto queue = base::json::read_record<std::vector<std::vector<std::string>>>(*text);
  if (!queue.ok()) {
    base::diag("automation", "file-dialog queue {} unreadable: {}: cancelled", queue_file.string(),
               queue.error().chain());
    return {};
  }
  if (queue->empty()) {
    base::diag("automation", "file-dialog queue {} is empty: cancelled", queue_file.string());
    return {};
  }
  // Copied out before the erase, which destroys the front entry. With [["/a","/b"],[]] queued,
  // this call returns /a and /b and leaves [[]]; the next returns nothing and leaves [].
  std::vector<fs::path> answer(queue->front().begin(), queue->front().end());
  queue->erase(queue->begin());
  // The answer is given only once it is off the queue, so a failed rewrite
  // can never hand the same files to two dialogs.
  auto saved = base::atomic_write(queue_file, base::json::to_compact(*queue));
  if (!saved.ok()) {
    base::diag("automation", "file-dialog queue not rewritten: {}: cancelled", saved.error().chain());
    return {};
  }
  return answer;
}

bool automation_shows_toolkit_dialogs() {
  const char* shown = std::getenv(kAutomationToolkitDialogsEnv);
  return shown && std::string_view(shown) == "1";
}

std::vector<fs::path> take_automation_file_answer() {
  const char* queue = std::getenv(kAutomationFileAnswersEnv);
  if (!queue || !*queue) {
    base::diag("automation", "{} is not set: file dialog cancelled", kAutomationFileAnswersEnv);
    return {};
  }
  return take_automation_file_answer(fs::path(queue));
}

}  // namespace tv::desktop
