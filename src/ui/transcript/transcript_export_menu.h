#pragma once
// The transcript view's export menu: the five formats written into the
// Downloads folder, the file shown in the file manager and the outcome in
// the view's toolbar.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reactive/reactive.h"

namespace tv {

// Writes the video's transcript as `format` and reports into `status`. Any
// value but "txt", "srt", "vtt", "md" and "docx" does nothing, as does a
// transcript that has become unreadable since the view was drawn.
void export_video_transcript(const std::filesystem::path& video, std::string_view format,
                             const rx::Signal<std::optional<std::string>>& status);

// The dropdown in the view's `transcript-export-slot`, always reading "Export…".
rx::El transcript_export_menu(const std::filesystem::path& video,
                              rx::Signal<std::optional<std::string>> status);

}  // namespace tv
