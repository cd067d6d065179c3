#pragma once
// Wiring of the built-in transcription into the server.

#include <filesystem>
#include <memory>

#include "server.h"

namespace localbackend {

class TranscribeService;

// Adds the transcription routes. The returned service must outlive the
// server's run.
std::shared_ptr<TranscribeService> add_transcribe_routes(Router& router, Context& ctx,
                                                         const std::filesystem::path& state_dir);

}  // namespace localbackend
