/*
 * Collects the server settings from options and environment variables and checks them before any
 * server is called. take stores the raw text of each option, a repeated one replacing the earlier;
 * resolve then pairs each option with its variable, validates the result and returns either
 * complete settings or the first error. All options must have been taken before resolve runs, as
 * it reads them as they stand at that moment.
 */
#include "model_server/settings.h"

#include <cstdlib>

#include "base/fs.h"
#include "base/unicode.h"

namespace localbackend {
namespace {

// An option counts even when it is empty, so an empty --llm-model overrides a model set in the
// environment. An empty variable counts as not set.
std::optional<std::string> chosen(const std::optional<std::string>& option, const char* env) {
  if (option) return option;
  if (const char* v = std::getenv(env); v && *v) return std::string(v);
  return std::nullopt;
}

// The setting's name as the user gave it, for the error line.
std::string setting_name(const std::optional<std::string>& option, const char* flag,
                         const char* env) {
  return option ? std::string(flag) : std::string(env);
}

base::Result<ServerEndpoint> endpoint(const std::optional<std::string>& url_opt,
                                      const std::optional<std::string>& model_opt,
                                      const std::optional<std::string>& key_opt,
                                      const char* what) {
  // Both spellings of a setting are derived from `what`: "llm" gives a variable ending in _LLM_URL
  // and the flag --llm-url.
  const std::string up = base::text::to_upper(what);
  const std::string url_env = "TESSARVOLDE_" + up + "_URL";
  const std::string model_env = "TESSARVOLDE_" + up + "_MODEL";
  const std::string key_env = "TESSARVOLDE_" + up + "_KEY_FILE";
  const std::string url_flag = std::string("--") + what + "-url";
  const std::string key_flag = std::string("--") + what + "-key-file";
  ServerEndpoint out;
  auto url = chosen(url_opt, url_env.c_str());
  auto model = chosen(model_opt, model_env.c_str());
  auto key_file = chosen(key_opt, key_env.c_str());
  if (!url) {
    // A model or key without an address would otherwise be dropped silently, and the user would
    // get the built-in answers without knowing why.
    if (model || key_file)
      return base::Error(fmt::format("{} names no server: set {} too", 
                                     model ? model_env : key_env, url_env));
    // An empty address is what named() reads as "no server"; this is a valid result.
    return out;
  }
  std::string u(base::text::trim(*url));
  const bool http = u.starts_with("http://") || u.starts_with("https://");
  // A view into `u`, so it has to be used before `u` is changed below. Without a known scheme it
  // is empty, and the test that follows fails in any case.
  const std::string_view host_part =
      http ? std::string_view(u).substr(u.find("//") + 2) : std::string_view();
  if (!http || host_part.empty() || host_part.front() == '/' ||
      u.find_first_of(" \t\r\n?#") != std::string::npos)
    return base::Error(fmt::format("{} must be an http:// or https:// address, not '{}'",
                                   setting_name(url_opt, url_flag.c_str(), url_env.c_str()),
                                   base::text::lossy_utf8(u)));
  while (u.ends_with('/')) u.pop_back();
  out.url = u;
  if (model) out.model = std::string(base::text::trim(*model));
  if (key_file) {
    const std::string name = setting_name(key_opt, key_flag.c_str(), key_env.c_str());
    // Reads at most 64 KiB; a key is one short line.
    auto text = base::read_file(*key_file, 64 * 1024);
    if (!text)
      return base::Error(fmt::format("{}: cannot read the key file {}", name,
                                     base::text::lossy_utf8(*key_file)));
    // Trimming removes the line break that editors leave at the end of a file, so a break found
    // further down lies between two pieces of text.
    out.key = std::string(base::text::trim(*text));
    if (out.key.empty())
      return base::Error(fmt::format("{}: the key file {} is empty", name,
                                     base::text::lossy_utf8(*key_file)));
    if (out.key.find_first_of("\r\n") != std::string::npos)
      return base::Error(fmt::format("{}: the key file {} holds more than one line", name,
                                     base::text::lossy_utf8(*key_file)));
    out.key_file = *key_file;
  }
  return out;
}

// Gives `fallback` when neither the option nor the variable is set; a value that is set but
// unusable is an error, not a reason to fall back.
base::Result<double> seconds(const std::optional<std::string>& opt, const char* flag,
                             const char* env, double fallback) {
  auto value = chosen(opt, env);
  if (!value) return fallback;
  char* end = nullptr;
  const double s = std::strtod(value->c_str(), &end);
  // The whole text has to be a number: "30s" stops at the "s", and an empty text leaves `end` at
  // the start. Writing !(s > 0) also refuses NaN, which s <= 0 would let through. The upper bound
  // of a week, 604800 seconds, keeps infinity out.
  if (end == value->c_str() || *end != '\0' || !(s > 0) || s > 7 * 24 * 3600)
    return base::Error(fmt::format("{} must be a number of seconds above 0, not '{}'",
                                   setting_name(opt, flag, env), base::text::lossy_utf8(*value)));
  return s;
}

}  // namespace

bool ModelServerOptions::take(std::string_view flag, std::string_view value) {
  // The flag only selects where the value goes; checking waits for resolve, so no error can arise
  // here.
  std::optional<std::string>* slot = nullptr;
  if (flag == "--llm-url") slot = &llm_url_;
  else if (flag == "--llm-model") slot = &llm_model_;
  else if (flag == "--llm-key-file") slot = &llm_key_file_;
  else if (flag == "--speech-url") slot = &speech_url_;
  else if (flag == "--speech-model") slot = &speech_model_;
  else if (flag == "--speech-key-file") slot = &speech_key_file_;
  else if (flag == "--llm-timeout-s") slot = &timeout_s_;
  else if (flag == "--llm-idle-s") slot = &idle_s_;
  // Nothing has been stored at this point, so the caller can offer the flag to another parser.
  if (!slot) return false;
  *slot = std::string(value);
  return true;
}

base::Result<ModelServerSettings> ModelServerOptions::resolve() const {
  ModelServerSettings out;
  auto llm = endpoint(llm_url_, llm_model_, llm_key_file_, "llm");
  if (!llm) return llm.error();
  out.llm = std::move(*llm);
  auto speech = endpoint(speech_url_, speech_model_, speech_key_file_, "speech");
  if (!speech) return speech.error();
  out.speech = std::move(*speech);
  // The defaults of ServerLimits serve as fallbacks: 900 seconds in total and 120 idle.
  auto total = seconds(timeout_s_, "--llm-timeout-s", "TESSARVOLDE_LLM_TIMEOUT_S", out.limits.total_s);
  if (!total) return total.error();
  auto idle = seconds(idle_s_, "--llm-idle-s", "TESSARVOLDE_LLM_IDLE_S", out.limits.idle_s);
  if (!idle) return idle.error();
  out.limits.total_s = *total;
  out.limits.idle_s = *idle;
  // Connecting has no option of its own and may not outlast the whole call: a total of 5 seconds
  // lowers it from 10 to 5, while the default of 900 leaves it alone.
  out.limits.connect_s = std::min(out.limits.connect_s, out.limits.total_s);
  return out;
}

}  // namespace localbackend
