#pragma once
// The S3 engine's settings, from `--objects s3://BUCKET` and the
// environment: TESSARVOLDE_S3_ENDPOINT, TESSARVOLDE_S3_REGION and
// TESSARVOLDE_S3_KEY_FILE, a file holding the access key on its first line
// and the secret on its second (kept out of argv and of every log line).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "objects/s3_store.h"

namespace localbackend {

using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
Environment process_environment();

// Each error names the setting that is wrong.
base::Result<S3Settings> s3_settings(std::string_view objects, const Environment& env);

}  // namespace localbackend
