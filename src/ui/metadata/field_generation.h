#pragma once
// One background generation of a video's metadata field. The window owns it,
// not the card that asked: leaving the metadata view unmounts the card, yet
// the job still ends, its entry leaves the running map and the revision
// moves, so the field never stays "Generating…" for good.

#include <filesystem>
#include <map>
#include <string>

#include "media/jobs.h"
#include "media/video_metadata/metadata_field.h"
#include "reactive/signal.h"
#include "ui/metadata/metadata_services.h"

namespace tv {

// Running generations by field key, each with its cancel flag.
using FieldGenerations = std::map<std::string, CancelFlag>;

// Nothing when the field already runs (for any video); else enters the field
// with a fresh flag and starts the job on the blocking pool. When it ends,
// however it ends, the entry goes and `revision` moves by one.
void start_field_regeneration(const std::filesystem::path& video, MetadataField field,
                              rx::Signal<FieldGenerations> generations,
                              rx::Signal<std::uint64_t> revision, MetadataServicesPtr services);

// Raises the running generation's flag; nothing when the field is not running.
// Cards re-render at once, so the button reads "Cancelling…" from the click.
void cancel_field_generation(MetadataField field, const rx::Signal<FieldGenerations>& generations);

// MetadataField by its key; nothing for any other text.
std::optional<MetadataField> metadata_field_by_key(std::string_view key);

}  // namespace tv
