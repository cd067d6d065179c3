#pragma once
// Native file dialogs under --automation: a dialog the end-to-end test cannot
// click through would block the window, so none opens. Each one is answered
// instead from a queue that the test keeps in the file named by
// TESSARVOLDE_AUTOMATION_FILE_ANSWERS: a JSON array holding the answers of
// the next dialogs in order, each answer an array of paths ([] cancels).
// A normal start never reads it.

#include <filesystem>
#include <vector>

namespace tv::desktop {

inline constexpr const char* kAutomationFileAnswersEnv = "TESSARVOLDE_AUTOMATION_FILE_ANSWERS";

// Set to 1, the toolkit's own dialogs open under --automation too, for a
// test that drives them with the X keyboard and photographs them.
inline constexpr const char* kAutomationToolkitDialogsEnv = "TESSARVOLDE_AUTOMATION_TOOLKIT_DIALOGS";
bool automation_shows_toolkit_dialogs();

// Takes the first answer off the queue in `queue_file` and writes the rest
// back. A missing, empty, damaged or unwritable queue answers "cancelled"
// (nothing) with a diagnostic line, so a test that forgot to queue sees the
// dialog cancelled instead of a window waiting for a click.
std::vector<std::filesystem::path> take_automation_file_answer(const std::filesystem::path& queue_file);

// The same for the queue named by the environment; cancelled when unset.
std::vector<std::filesystem::path> take_automation_file_answer();

}  // namespace tv::desktop
