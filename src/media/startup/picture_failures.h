#pragma once
// Pictures a video's file would not give. The start-up backfill asks every
// video lacking a cover, a scene thumbnail or a clip cover for it; a file no
// decoder reads fails each of them again at every start. A failure is kept
// per video and per kind of picture, for the file as it is now, and that kind
// is left alone until the file changes (a finished download, a trim, a crop,
// a fresh copy from the cloud) or a re-import wipes the video's metadata.
//
// Kept as ".picture-failures.json" in the video's metadata folder: hidden, so
// sync never sends it, as its file identity holds for this machine only.
// Only the failures the file is to blame for count: a decoder that could not
// start, or a picture that could not be written, is a fault of this machine
// (see `blames_the_file`).

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tv {

enum class PictureKind { VideoCover, SceneThumbs, ClipCovers };

// Whether `kind` failed before for the video's file as it is now.
bool picture_failed_before(const std::filesystem::path& video, PictureKind kind);

// Keeps the failure of `kind` for the video's file as it is now, beside the
// other kinds' failures for the same file (those for an earlier file go). A
// failure to keep it is only logged; a missing file keeps nothing.
void note_picture_failure(const std::filesystem::path& video, PictureKind kind,
                          const base::Error& error);

// True when the decoder ran and gave no picture; false when something of this
// machine failed on the way (a program that could not start, a folder or file
// that could not be made: an error carrying the system's reason), or when the
// program's exit killed the decoder.
bool blames_the_file(const base::Error& error);

}  // namespace tv
