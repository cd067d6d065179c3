#pragma once
// The start-up repair of the current workspace's media: missing video
// covers, scene thumbnails, clip covers and image thumbnails are made, and
// image sidecars learn the file's extension and size. Runs once per start on
// a background thread; on a complete library it only lists folders and tests
// paths, and prints nothing. A kind of picture a video's file would not give
// is not asked of it again until the file changes (media/startup/
// picture_failures.h).

#include "media/startup/media_makers.h"

namespace tv {

void backfill_media_assets(const MediaMakers& makers);

}  // namespace tv
