#pragma once
// One trim or crop of a library video, from the request to the re-import.
// The job belongs to the video, not to the screen that asked for it: the
// screen may unmount and mount again while the job runs, so the job is
// registered under the video's path (a second request is refused while it
// runs) and its end starts the re-import itself, whoever is still listening.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "base/error.h"
#include "clips/import/resume.h"
#include "media/jobs.h"
#include "render/trim_crop.h"

namespace tv::render {

struct TrimRequest {
  double start_secs = 0.0;
  double end_secs = 0.0;
};
struct CropRequest {
  float x = 0, y = 0, w = 0, h = 0;  // fractions of the frame
};
using EditRequest = std::variant<TrimRequest, CropRequest>;

enum class EditEnd { Done, Failed, Crashed };

// What the asking screen shows when the job ends: "Re-importing…" or
// "Re-detecting faces…" after success, "Trim failed: <outermost message>",
// "Crop task crashed" and the like otherwise.
struct EditOutcome {
  EditEnd end = EditEnd::Done;
  std::string status;
  bool operator==(const EditOutcome&) const = default;
};

// The seams: the job itself and the re-import after a success (tests script
// both; the application uses the real jobs and `reimport_for_edit`).
struct EditHooks {
  std::function<base::Status(const std::filesystem::path&, const EditRequest&,
                             const JobProgressSender&, const std::atomic<bool>* cancel)>
      run = run_edit_job;
  std::function<void(const std::filesystem::path&, const EditRequest&)> reimport;

  static base::Status run_edit_job(const std::filesystem::path& video, const EditRequest& request,
                                   const JobProgressSender& progress,
                                   const std::atomic<bool>* cancel);
};

// The re-import a successful edit calls for: a trim changes every derived
// file, a crop only the scenes and faces.
std::function<void(const std::filesystem::path&, const EditRequest&)> reimport_for_edit(
    ResumeSinks sinks);

// Registers the edit and runs it on the blocking pool; false (and nothing
// started) when a trim or crop of the same video already runs. At the job's
// end the progress channel is closed and `on_end` gets the outcome (on the pool thread; it may find its screen
// gone), then, after a success, the re-import runs. Deleting or cancelling
// the video raises the job's flag: it stops and leaves the file alone.
bool start_video_edit(const std::filesystem::path& video, const EditRequest& request,
                      JobProgressSender progress, std::function<void(const EditOutcome&)> on_end,
                      EditHooks hooks);

// What start_video_edit runs on the pool, here on the calling thread, under
// a ticket already taken for the video's edit.
void run_video_edit(JobTicket ticket, const std::filesystem::path& video,
                    const EditRequest& request, const JobProgressSender& progress,
                    const std::function<void(const EditOutcome&)>& on_end, const EditHooks& hooks);

}  // namespace tv::render
