#pragma once
// Wiring of the transcription stand-in into the server.

#include <filesystem>
#include <memory>

#include <httplib.h>

#include "server.h"

namespace localbackend {

class TranscribeService;

// Adds the transcription and storage routes, and the streaming upload
// handler on `server`. The returned service must outlive the server's run.
std::shared_ptr<TranscribeService> add_transcribe_routes(Router& router, httplib::Server& server,
                                                         Context& ctx,
                                                         const std::filesystem::path& state_dir);

}  // namespace localbackend
