/*
 * Each REST call runs one curl child: a request function fills a CurlRequest, run_curl builds the
 * command and starts it, and finish_curl_run turns its end into an ApiResponse or an error. A
 * transfer that curl completes is a success here whatever its HTTP status, so callers must check
 * `status` themselves. The JSON helpers then work on the reply: they pick out tokens or an error
 * message, or make the body fit for a log. The only state this code changes between calls is the
 * online flag, set in finish_curl_run.
 */
#include "app/backend/rest.h"

#include "app/backend/curl_command.h"
#include "app/backend/online.h"
#include "app/backend/team_ca.h"
#include "base/unicode.h"

namespace tv {
namespace {

// curl prints this after the body. The leading line feed keeps the status on its own line even
// when the body ends without one: a body "{}" with status 200 arrives as "{}", a line feed and
// "200", which parse_curl_output splits again.
constexpr std::string_view kStatusFormat = "\n%{http_code}";
constexpr std::string_view kJsonContentType = "Content-Type: application/json";

base::Result<ApiResponse> run_curl(const CurlRequest& request) {
  auto cmd = build_curl_command(request);
  if (!cmd) return cmd.error();
  base::RunOptions opts;
  opts.argv = std::move(cmd->argv);
  opts.stdin_data = std::move(cmd->config);
  return finish_curl_run(base::run(opts));
}

bool is_secret_key(std::string_view key) {
  return key.find("token") != std::string_view::npos || key == "claim_code";
}

void redact(base::json::Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A secret value is replaced whole, even when it is an object or array. Null stays, so the
      // log still shows that no token came.
      if (is_secret_key(it.key()) && !it.value().is_null())
        it.value() = "[redacted]";
      else
        redact(it.value());
    }
  } else if (value.is_array()) {
    for (auto& e : value) redact(e);
  }
}

}  // namespace

std::uint16_t parse_status_text(std::string_view text) {
  text = base::text::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the value never passes 65535 * 10 + 9 = 655359 and the 32-bit
    // sum cannot wrap, however long the text is.
    if (value > 65535) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

base::Result<ApiResponse> parse_curl_output(std::string_view out) {
  std::string text = base::text::lossy_utf8(out);
  // The last line feed is the one from kStatusFormat; earlier ones belong to the body, which may
  // span several lines.
  auto nl = text.rfind('\n');
  if (nl == std::string::npos) return base::Error("malformed curl response (no status line)");
  ApiResponse resp;
  resp.status = parse_status_text(std::string_view(text).substr(nl + 1));
  text.resize(nl);
  resp.body = std::move(text);
  return resp;
}

base::Result<ApiResponse> finish_curl_run(const base::Result<base::RunResult>& run) {
  if (!run) return run.error().wrap("could not launch curl");
  if (!run->success()) {
    std::string err = base::text::lossy_utf8(run->err);
    // Only this branch marks the program offline; a certificate error or another curl failure
    // leaves the flag as it was.
    if (is_offline_error(err)) {
      mark_offline();
      return base::Error(std::string(kOfflineMessage));
    }
    if (run->exit_code)
      if (auto trust = certificate_trust_message(*run->exit_code, err)) return base::Error(*trust);
    std::string trimmed(base::text::trim(err));
    if (trimmed.empty()) trimmed = run->status_text();
    return base::Error("network error: " + trimmed);
  }
  // Success of the child means that a server answered, so even an HTTP 500 counts as online.
  mark_online();
  return parse_curl_output(run->out);
}

base::Result<ApiResponse> curl_api_request(std::string_view method, std::string_view url,
                                           std::string_view device_token,
                                           std::string_view hardware_uuid,
                                           std::optional<std::string_view> body) {
  CurlRequest req;
  req.options = {"-sS", "-L", "-X", std::string(method), "-w", std::string(kStatusFormat)};
  req.headers = {"Authorization: Bearer " + std::string(device_token),
                 "X-Device-UUID: " + std::string(hardware_uuid)};
  // A body that is present but empty still gets the JSON content type; only nullopt leaves both
  // out.
  if (body) {
    req.headers.emplace_back(kJsonContentType);
    req.body = std::string(*body);
  }
  req.url = std::string(url);
  return run_curl(req);
}

std::vector<std::string> curl_time_options(const CurlTimeLimits& limits) {
  auto seconds = [](std::chrono::milliseconds ms) {
    // The milliseconds are padded to three digits: 1050 ms gives "1.050", while an unpadded "1.50"
    // would mean one and a half seconds.
    return fmt::format("{}.{:03}", ms.count() / 1000, ms.count() % 1000);
  };
  return {"--connect-timeout", seconds(limits.connect), "--max-time", seconds(limits.total)};
}

base::Result<ApiResponse> curl_post_json(std::string_view url, std::string_view body,
                                         std::optional<CurlTimeLimits> limits) {
  CurlRequest req;
  req.options = {"-sS", "-L", "-X", "POST", "-w", std::string(kStatusFormat)};
  if (limits) {
    auto timing = curl_time_options(*limits);
    req.options.insert(req.options.end(), timing.begin(), timing.end());
  }
  req.headers = {"Content-Type: application/json"};
  req.body = std::string(body);
  req.url = std::string(url);
  return run_curl(req);
}

base::Result<ApiResponse> curl_get_page(std::string_view url, CurlTimeLimits limits) {
  CurlRequest req;
  req.options = {"-sS", "-L", "-w", std::string(kStatusFormat)};
  auto timing = curl_time_options(limits);
  req.options.insert(req.options.end(), timing.begin(), timing.end());
  req.url = std::string(url);
  return run_curl(req);
}

std::string api_error_text(std::string_view body) {
  if (auto parsed = base::json::parse(body); parsed.ok() && parsed->is_object()) {
    auto it = parsed->find("error");
    if (it != parsed->end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(base::text::take_chars(body, 180));
}

base::Result<std::string> require_str_field(const base::json::Json& value, std::string_view name) {
  if (value.is_object()) {
    auto it = value.find(std::string(name));
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return base::Error(fmt::format("missing `{}` in response", name));
}

std::string reply_excerpt(std::string_view body) {
  constexpr std::size_t kChars = 1000;
  if (base::text::count_chars(body) <= kChars) return std::string(body);
  return std::string(base::text::take_chars(body, kChars)) + "…";
}

std::string reply_in_words(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (parsed && parsed->is_object()) {
    const base::json::Json& j = *parsed;
    const base::json::Json* said = nullptr;
    // "error" wins when both members are present, even if it holds no usable text: {"error": 5,
    // "detail": "x"} gives the excerpt of the whole body. `said` points into `parsed`, which must
    // outlive it.
    if (auto e = j.find("error"); e != j.end())
      said = e->is_object() && e->contains("message") ? &(*e)["message"] : &*e;
    else if (auto d = j.find("detail"); d != j.end())
      said = &*d;
    if (said && said->is_string() && !said->get_ref<const std::string&>().empty())
      return reply_excerpt(said->get_ref<const std::string&>());
  }
  return reply_excerpt(body);
}

std::optional<std::string> optional_str_field(const base::json::Json& value,
                                              std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(std::string(name));
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The device token is checked first, so it is the one named when both are missing. The e-mail
// stays unset; session_from_refresh_reply fills it in from the old session.
base::Result<Session> session_tokens_from_reply(const base::json::Json& reply) {
  auto device_token = require_str_field(reply, "device_token");
  if (!device_token) return device_token.error();
  auto refresh_token = require_str_field(reply, "refresh_token");
  if (!refresh_token) return refresh_token.error();
  Session session;
  session.device_token = *std::move(device_token);
  session.refresh_token = *std::move(refresh_token);
  session.device_token_expires_at = optional_str_field(reply, "device_token_expires_at");
  session.refresh_token_expires_at = optional_str_field(reply, "refresh_token_expires_at");
  return session;
}

std::string body_for_log(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed) return std::string(base::text::take_chars(body, 200));
  // Redaction comes before the cut to 200 characters: a body shortened first could stop being
  // valid JSON, and its members could no longer be found by key.
  redact(*parsed);
  return std::string(base::text::take_chars(base::json::to_compact(*parsed), 200));
}

}  // namespace tv
