/*
 * Sends the start of a video's transcript and its current title to the backend through a curl
 * process, then stores the title, date and notes that come back. Control runs in one line: read
 * the transcript, build the body, run curl, split the HTTP status from the output, log the call,
 * check for failures, save. The checks go from the outside in (process, HTTP status, JSON shape,
 * error member), and nothing is written to the video's record until they have passed.
 */
#include "media/video_details/ai_fill.h"

#include "app/backend/backend_url.h"
#include "app/backend/curl_command.h"
#include "app/backend/feature_request.h"
#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "app/local_logs.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "media/video_details/video_date.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

constexpr std::size_t kExcerptChars = 1500;

// Missing file, bad JSON, a text that is not a string and a blank text end in the same empty
// result, so the caller needs a single message for them.
std::optional<std::string> transcript_text(const fs::path& video) {
  auto bytes = base::read_file(transcript_json_path(video));
  if (!bytes) return std::nullopt;
  auto doc = base::json::parse(*bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto text = doc->find("text");
  if (text == doc->end() || !text->is_string()) return std::nullopt;
  std::string value = text->get<std::string>();
  // Trimming serves this test alone; the text is returned with its own leading and trailing white
  // space.
  if (base::text::trim(value).empty()) return std::nullopt;
  return value;
}

std::string request_body(std::string_view title_hint, std::string_view excerpt) {
  // Written by hand so the keys keep this order.
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("title_hint", title_hint).field("transcript_excerpt", excerpt).end_object();
  return w.take();
}

// Text that parses is logged as nested JSON; anything else, such as an HTML error page, is kept as
// a plain string so the log row still shows it.
Json logged_value(const std::string& text) {
  auto parsed = base::json::parse(text);
  return parsed ? *std::move(parsed) : Json(text);
}

std::optional<std::string> non_blank(const std::optional<std::string>& field) {
  if (!field) return std::nullopt;
  std::string trimmed(base::text::trim(*field));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The callback's result says whether the record changed, so a date that is already stored reports
// no change.
base::Status save_date(const fs::path& video, std::uint64_t midnight) {
  if (!read_video_info(video)) return base::ok_status();  // no record: skipped
  return update_video_info(video, [&](VideoInfo& info) {
    if (info.imported_at_unix == midnight) return false;
    info.imported_at_unix = midnight;
    return true;
  });
}

}  // namespace

void read_json(const base::json::Obj& o, GrokFillResponse& r) {
  o.opt("title", r.title);
  o.opt("date", r.date);
  o.opt("notes", r.notes);
  o.opt("error", r.error);
}

base::Status ai_fill_video_info(const fs::path& video, std::string_view title_hint) {
  auto text = transcript_text(video);
  if (!text) return base::Error("transcript not available for this video");
  const std::string body = request_body(title_hint, base::text::take_chars(*text, kExcerptChars));
  const std::string url = backend_endpoint("/api/llm/grok-fill");

  const CurlRequest req = feature_post_request("grok-fill", url, body, 150);
  auto cmd = build_curl_command(req);
  if (!cmd) return cmd.error().wrap("could not launch curl for grok-fill");
  base::RunOptions opts;
  opts.argv = cmd->argv;
  opts.stdin_data = cmd->config;
  auto run = base::run(opts);
  if (!run) return run.error().wrap("could not launch curl for grok-fill");

  std::string out = base::text::lossy_utf8(run->out);
  std::string status;
  // The status is what follows the last newline: "{...}\n200" gives status "200" and leaves
  // "{...}" as the body. Without a newline the status stays empty and fails the 200 check further
  // down.
  if (auto nl = out.rfind('\n'); nl != std::string::npos) {
    status = std::string(base::text::trim(std::string_view(out).substr(nl + 1)));
    out.resize(nl);
  }
  const std::string stderr_text(base::text::trim(base::text::lossy_utf8(run->err)));
  // Logged ahead of the checks below, so failed calls leave a row too. "ok" needs both a clean
  // curl exit and status 200.
  append_log_event(Json{{"kind", "grok_fill"},
                        {"feature", "grok-fill"},
                        {"endpoint", url},
                        {"ok", run->success() && status == "200"},
                        {"stderr", stderr_text.empty() ? Json(nullptr) : Json(stderr_text)},
                        {"request", logged_value(body)},
                        {"response", logged_value(out)}});

  if (!run->success()) {
    if (is_offline_error(stderr_text)) mark_offline();
    return base::Error(
        fmt::format("grok-fill failed: {} | body: {}", stderr_text, reply_excerpt(out)));
  }
  // Reached whenever curl itself succeeded, so an HTTP error reply also counts as being online.
  mark_online();
  if (status != "200")
    return base::Error(fmt::format("grok-fill returned HTTP {}: {}", status, reply_in_words(out)));
  auto reply = base::json::read_record<GrokFillResponse>(out);
  if (!reply)
    return reply.error().wrap(fmt::format("parse grok-fill response (raw: {})", reply_excerpt(out)));
  // Presence alone stops the fill, even with an empty message.
  if (reply->error) return base::Error("grok-fill API error: " + *reply->error);

  // The saves run in order and stop at the first storage error, so a title already saved stays
  // when the date or the notes fail.
  if (auto title = non_blank(reply->title))
    if (auto saved = set_video_title(video, *title); !saved) return saved.error().wrap("save title");
  // A date that does not parse is passed over without an error, and the notes are still saved.
  if (auto date = non_blank(reply->date))
    if (auto midnight = parse_video_date(*date))
      if (auto saved = save_date(video, *midnight); !saved) return saved.error().wrap("save date");
  if (auto notes = non_blank(reply->notes))
    if (auto saved = set_private_notes(video, *notes); !saved)
      return saved.error().wrap("save notes");
  return base::ok_status();
}

}  // namespace tv
