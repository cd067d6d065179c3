#pragma once
// Where a seek of the open library video may land. The seek strip, the arrow
// keys and clicks on transcript words and chapter stamps all ask for a place
// in the video; once its length is known none of them may ask past its end:
// the player would wait at a place the file does not have, and quick arrow
// presses would go on counting from there.

#include <cstdint>
#include <optional>

namespace tv {

// The open video's length; none while it is unknown. The library player
// writes it from the video's scene analysis.
void set_open_video_length_ms(std::optional<std::int64_t> length_ms);

// `ms` held to [0, length], or to [0, no limit] while the length is unknown.
std::int64_t bounded_seek_ms(std::int64_t ms);

// The player to `ms` of the open video, held inside it.
void seek_open_video(std::int64_t ms);

// Ten seconds back (dir -1) or on (dir 1), held inside the open video.
void arrow_seek_open_video(std::int64_t dir);

}  // namespace tv
