#pragma once
// Which OpenAI-compatible servers answer the language and speech features,
// read from options and the environment once at start. Nothing named means
// the built-in answers, as before.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace localbackend {

struct ServerEndpoint {
  std::string url;    // the OpenAI-style base, without a trailing slash ("http://h:11434/v1")
  std::string model;  // may be empty: some servers serve one model and ignore the field
  std::string key;    // read from the key file; never printed
  std::string key_file;

  bool named() const { return !url.empty(); }
};

// Limits of one call to a model server, in seconds.
struct ServerLimits {
  double connect_s = 10;
  double total_s = 15 * 60;
  double idle_s = 120;
};

struct ModelServerSettings {
  ServerEndpoint llm;
  ServerEndpoint speech;
  ServerLimits limits;
};

// Values given as options before the environment is read; an option wins.
class ModelServerOptions {
 public:
  // True when `flag` is one of ours (its value is kept); false otherwise.
  bool take(std::string_view flag, std::string_view value);
  // The settings from the options and the environment; the error names the
  // setting at fault in one line.
  base::Result<ModelServerSettings> resolve() const;

 private:
  std::optional<std::string> llm_url_, llm_model_, llm_key_file_;
  std::optional<std::string> speech_url_, speech_model_, speech_key_file_;
  std::optional<std::string> timeout_s_, idle_s_;
};

}  // namespace localbackend
