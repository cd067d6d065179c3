// POST /api/youtube/extract: the real backend asks an outside service for the
// direct stream URLs of a video. Nothing here can reach that service, so the
// route answers as the backend does when it is away; tests script a reply
// (pointing at their own files) through the control routes.

#include "server.h"

namespace localbackend {

void add_youtube_routes(Router& router) {
  router.add("POST", "/api/youtube/extract",
             [](const httplib::Request&, httplib::Response& res, Context&) {
               send_error(res, 502, "extraction service unavailable");
             });
}

}  // namespace localbackend
