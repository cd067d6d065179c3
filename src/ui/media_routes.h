#pragma once
// Serves the media routes (videos, covers, thumbnails, library files) to the
// web view: the root registers them once, in the media layer's order.

#include "desktop/asset_routes.h"

namespace tv {

// Registers every media route with the page's asset transport.
void register_media_routes(desktop::AssetRoutes& routes = desktop::asset_routes());

// Serves the routes the page's media elements play (the audio library) on
// loopback too, where the web view's media engine can load them.
void serve_played_media_on_loopback();

}  // namespace tv
