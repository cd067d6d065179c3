#pragma once
// The model servers this backend was started with, and how their last calls
// went: read by the root page and the control route, written by the
// features that call them.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "model_server/settings.h"

namespace localbackend {

class ModelServers {
 public:
  void configure(ModelServerSettings settings);
  const ModelServerSettings& settings() const { return settings_; }

  // `kind` is "llm" or "speech".
  void record_success(const std::string& kind);
  void record_failure(const std::string& kind, const std::string& cause);
  // The last call of one of the program's features ("clip_topics",
  // "grok-fill", "transcription"...) that went to a named server; no
  // failure means it succeeded.
  void record_call(const std::string& feature, const std::string& kind,
                   const std::optional<std::string>& failure);

  // Per kind of request: what answers it (server and model, or "built-in",
  // and where the model came from) and the last failure, if the last call
  // failed; then each feature's last call.
  base::json::Json status_json() const;
  // The same as an HTML list, for the root page.
  std::string status_html() const;

 private:
  struct LastCall {
    std::optional<std::string> failure;
    std::int64_t at_unix = 0;
  };
  struct FeatureCall {
    std::string kind;
    LastCall last;
  };
  ModelServerSettings settings_;
  mutable std::mutex mu_;
  LastCall llm_, speech_;
  std::map<std::string, FeatureCall> calls_;
};

ModelServers& model_servers();

}  // namespace localbackend
