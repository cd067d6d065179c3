#include "ui/metadata/metadata_pane.h"

#include <utility>

#include "media/library/video_info.h"
#include "media/video_metadata/metadata_file.h"
#include "reactive/reactive.h"
#include "ui/metadata/cover_card.h"
#include "ui/metadata/field_card.h"
#include "ui/metadata/info_card.h"

namespace tv {

using rx::El;
using rx::el;

MetadataPaneValues metadata_pane_values(const std::filesystem::path& video) {
  MetadataPaneValues v;
  if (auto info = read_video_info(video)) {
    v.title = info->title ? *info->title : info->original_filename;
    v.date = video_import_date(info->imported_at_unix);
    v.notes = info->private_notes.value_or("");
    v.file_name = video_file_name(*info);
  }
  const auto entries = read_video_metadata(video);
  for (MetadataField f : kMetadataFields)
    v.fields[static_cast<std::size_t>(f)] = metadata_entry_text(entries, f);
  return v;
}

El metadata_pane(const RootCells& c, const MetadataServicesPtr& services) {
  (void)c.metadata_revision.read();  // a finished generation or fill reads the files again
  const auto& open = c.open_video.read();
  if (!open) return El();
  const std::filesystem::path& video = open->path;
  MetadataPaneValues v = metadata_pane_values(video);

  std::vector<El> fields;
  for (MetadataField f : kMetadataFields) {
    const std::string key(metadata_field_key(f));
    FieldCardProps props{video,  key, std::move(v.fields[static_cast<std::size_t>(f)]),
                         c.metadata_generations, c.metadata_revision, services};
    fields.push_back(rx::component(FieldCard, std::move(props), "FieldCard").key(key));
  }
  // Keyed by the video: the info card's fields hold what the user typed, and
  // a card kept across a switch of video would save one video's typing into
  // the other when a field loses focus.
  const std::string video_key = video.string();
  return el("div").cls("scenes-pane metadata-pane").child(
      el("div").cls("metadata-body").children(
          rx::component(CoverCard, CoverCardProps{video, c.player_position_secs, services},
                        "CoverCard")
              .key("cover:" + video_key),
          rx::component(InfoCard,
                        InfoCardProps{video, std::move(v.title), std::move(v.date),
                                      std::move(v.notes), c.metadata_revision, services,
                                      std::move(v.file_name)},
                        "InfoCard")
              .key("info:" + video_key),
          el("div").cls("metadata-fields-row").children_list(std::move(fields))));
}

}  // namespace tv
