/*
 * Wires the cards' jobs to the real generator, AI fill, cover functions and player seek, in one
 * table shared by its callers.
 */
#include "ui/metadata/metadata_services.h"

#include "media/covers.h"
#include "media/video_details/ai_fill.h"
#include "media/video_metadata/metadata_generator.h"
#include "ui/player/seek_bounds.h"

namespace tv {

const MetadataServicesPtr& real_metadata_services() {
  static const MetadataServicesPtr services = [] {
    // Filled while still mutable, then returned as a pointer to const, so no card can swap a job.
    auto s = std::make_shared<MetadataServices>();
    s->generate_field = generate_metadata_field;
    s->ai_fill = ai_fill_video_info;
    s->import_cover = import_cover_image;
    s->cover_at = extract_cover_at_time;
    s->seek = [](std::int64_t ms) { seek_open_video(ms); };
    return MetadataServicesPtr(std::move(s));
  }();
  return services;
}

}  // namespace tv
