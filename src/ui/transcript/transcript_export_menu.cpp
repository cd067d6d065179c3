/*
 * Offers the export formats in a dropdown and carries out the choice: the transcript is gathered,
 * written in that format, shown in the file manager, and the outcome put into the status cell.
 */
#include "ui/transcript/transcript_export_menu.h"

#include "desktop/platform.h"
#include "media/transcript_export/export_file.h"
#include "media/transcript_export/export_for_video.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

void export_video_transcript(const std::filesystem::path& video, std::string_view format,
                             const rx::Signal<std::optional<std::string>>& status) {
  // Gathered now rather than at the last render: the same files, read at the
  // moment they are written out.
  const std::optional<TranscriptExport> e = transcript_export_for_video(video);
  if (!e) return;
  const std::optional<ExportOutcome> outcome = export_transcript(*e, format);
  // Both early returns leave the status as it was.
  if (!outcome) return;
  // The result of reveal is dropped, so the status tells of the export alone; it is also set when
  // no file was written.
  if (outcome->written) (void)desktop::platform().reveal(*outcome->written);
  status.set(outcome->status);
}

rx::El transcript_export_menu(const std::filesystem::path& video,
                              rx::Signal<std::optional<std::string>> status) {
  DropdownFlatProps menu;
  menu.value = "";
  menu.options = {{"", "Export…"},
                  {"srt", "SRT (subtitles)"},
                  {"vtt", "VTT (WebVTT)"},
                  {"txt", "TXT (plain)"},
                  {"md", "Markdown"},
                  {"docx", "Word doc (.docx)"}};
  menu.title = "Export the transcript";
  // The lambda holds its own copies of video and status, as it runs after this function has
  // returned.
  menu.on_change = rx::Callback<void(std::string)>::of(
      [video, status](std::string format) { export_video_transcript(video, format, status); });
  return rx::component(DropdownFlat, std::move(menu), "DropdownFlat");
}

}  // namespace tv
