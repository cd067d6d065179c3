/*
 * Queues an edited subtitles file for writing under the language being edited, then publishes the
 * same content to the signal the subtitle views share.
 */
#include "ui/editor/subtitles/subtitle_edit_saver.h"


namespace tv {

void save_subtitles_edit(const SubtitleEditTarget& target, const SubtitlesFile& file,
                         const char* tag) {
  const LanguageCode& lang = target.active_language.peek();
  queue_subtitles_write(target.video_uuid, target.clip_uuid,
                        lang ? std::optional<std::string_view>(*lang) : std::nullopt, file, tag);
  target.subtitles.set(file);
}

}  // namespace tv
