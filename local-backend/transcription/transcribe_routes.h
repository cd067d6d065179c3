#pragma once
// Wiring of the built-in transcription into the server.

#include <filesystem>
#include <memory>

#include "server.h"
#include "transcription/transcribe_service.h"

namespace localbackend {

// Adds the transcription routes. The returned service must outlive the
// server's run.
std::shared_ptr<TranscribeService> add_transcribe_routes(Router& router, Context& ctx,
                                                         const std::filesystem::path& state_dir,
                                                         const TranscribeSettings& settings = {});

}  // namespace localbackend
