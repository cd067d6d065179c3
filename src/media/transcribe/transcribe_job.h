#pragma once
// The transcription of one imported video: its audio extracted and
// uploaded, the service's transcript polled for and stored as
// transcript.json, the spoken language recorded and the "transcribing" import
// stage marked done. The thread bodies that go on to the title and the clips
// live with the clip generation (clips/autogen/import_jobs.h).

#include <filesystem>
#include <optional>

#include "base/error.h"
#include "media/jobs.h"
#include "media/transcribe/transcribe_client.h"

namespace tv {

// Progress of a new import's transcription, for the interface: a fraction
// while it runs, and one closing message without a fraction at the end.
struct TranscribeProgress {
  std::filesystem::path video_path;
  std::optional<double> fraction;

  bool operator==(const TranscribeProgress&) const = default;
};

// The transcription steps. Success includes a transcript that already
// existed, a video the user declared to have no spoken words, and a video
// with no sound at all, whose stages that need words are skipped with
// kNoSoundReason. A failure leaves the stage pending so that the next launch
// tries again; one of the file itself (its sound cannot be extracted) is
// counted, so that the launch gives up on it after repeated failures. Before every
// write the job makes sure it was not cancelled and that the video's
// info.json still exists, so a deleted video never grows its folder back.
base::Status run_transcription_steps(const std::filesystem::path& video,
                                     const ProgressReporter& report,
                                     const CancelFlag& cancel = nullptr);

// Why a video without a sound stream has no transcript, no clips and no clip
// titles.
inline constexpr std::string_view kNoSoundReason =
    "No sound in this video: imported without a transcript.";

// The no-speech transcript: only an empty "paragraphs" and "words".
inline constexpr std::string_view kNoSpeechTranscript = R"({"paragraphs":[],"words":[]})";

}  // namespace tv
