#pragma once
// The sound of a video as an .m4a file beside it, for upload to the
// transcription service.

#include <filesystem>

#include "base/error.h"
#include "media/jobs.h"

namespace tv {

// <video folder>/<video stem>-audio.m4a
std::filesystem::path transcription_audio_path(const std::filesystem::path& video);

// Copies the audio stream without re-encoding, or re-encodes to AAC at
// 128 kbit/s when the copy fails (a codec the .m4a container cannot hold).
// ffmpeg writes a hidden sibling that is renamed over `audio` only once
// complete, so a killed extraction never leaves a truncated file that a later
// run would take for finished. A raised cancel flag kills ffmpeg.
// Errors: "mkdir {folder}", "ffmpeg audio extract" (cause: the launch error),
// "ffmpeg audio extract failed", "audio extraction cancelled", and the
// rename's "rename {tmp} -> {audio}".
base::Status extract_transcription_audio(const std::filesystem::path& video,
                                         const std::filesystem::path& audio,
                                         const CancelFlag& cancel = nullptr);

}  // namespace tv
