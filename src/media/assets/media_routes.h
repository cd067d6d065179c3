#pragma once
// The eight routes through which pages load media: "/videos/{path}" (Range
// honoured), "/videos-fmp4/{path}" (remuxed to fragmented MP4 once per path,
// Range honoured), "/thumbs/{path}/{n}.webp", "/covers/{path}",
// "/clip-covers/{video uuid}/{clip uuid}", "/images/{name}", "/audios/{name}",
// and "/pasted/{id}" (pasted_pictures.h).
// Paths are percent-encoded as one piece. Every failure is a 404 without a
// body; an unusable Range header sends the whole file with 200.

#include <string>
#include <utility>
#include <vector>

#include "media/assets/media_request.h"

namespace tv {

// Only regular files with a video extension (mp4, m4v, mov, mkv, webm).
MediaResponse serve_video_file(const MediaRequest& request);
MediaResponse serve_video_fmp4(const MediaRequest& request);
MediaResponse serve_scene_thumb(const MediaRequest& request);
MediaResponse serve_video_cover(const MediaRequest& request);
// Two UUID segments only; looking never creates a folder.
MediaResponse serve_clip_cover(const MediaRequest& request);
MediaResponse serve_image_file(const MediaRequest& request);
MediaResponse serve_audio_file(const MediaRequest& request);

// The routes by first path segment, in the order the root registers them.
std::vector<std::pair<std::string, MediaHandler>> media_routes();

}  // namespace tv
