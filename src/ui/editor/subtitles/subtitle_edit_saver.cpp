#include "ui/editor/subtitles/subtitle_edit_saver.h"

#include "base/log.h"

namespace tv {

void save_subtitles_edit(const SubtitleEditTarget& target, const SubtitlesFile& file,
                         const char* tag) {
  const LanguageCode& lang = target.active_language.peek();
  const auto written = write_subtitles_file(target.video_uuid, target.clip_uuid,
                                            lang ? std::optional<std::string_view>(*lang)
                                                 : std::nullopt,
                                            file);
  if (!written.ok()) base::diag(tag, "save err: {}", written.error().chain());
  target.subtitles.set(file);
}

}  // namespace tv
