#pragma once
// The thread bodies of an import's transcription: the transcription steps,
// then, on success, the video's title and the automatic clips, all on the
// one thread. The new-import flavour is started by the application root for
// each new import; the resumed flavour by the launch-time resume for a video
// whose "transcribing" stage is still pending.

#include <filesystem>

#include "base/sender.h"
#include "clips/autogen/clip_gen_event.h"
#include "media/transcribe/transcribe_job.h"

namespace tv {

// Reports fractions tagged with the video and one closing message (no
// fraction) whatever the outcome. Failures: "[transcribe] failed: ...".
void transcribe_new_import(std::filesystem::path video, base::Sender<TranscribeProgress> progress,
                           ClipGenReporter reporter);

// Reports bare fractions; the fraction sender is dropped when the
// transcription ends. Failures: "[resume:transcribe] failed: ...".
void transcribe_resumed_import(std::filesystem::path video, base::Sender<double> fractions,
                               base::Sender<ClipGenEvent> events);

// Asks for the video's title from its transcript; a failure is noted for
// the import row (the Retry asks again), a new attempt clears it.
void title_video(const std::filesystem::path& video);

}  // namespace tv
