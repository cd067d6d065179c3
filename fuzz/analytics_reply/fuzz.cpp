// The analytics list reply and everything the page computes from it: the
// chart's days and heights, the table's order, dates and captions, the
// compact counts. Hostile counts neither wrap nor crash. The reply read in
// one pass is the reply read as a record.
#include "app/social/analytics.h"
#include "app/social/analytics_figures.h"
#include "app/social/analytics_reply_stream.h"
#include "base/json.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  // The one pass serves exactly the replies the record reader accepts.
  const auto direct = tv::read_analytics_reply_in_one_pass(text);
  const auto record = base::json::read_record<tv::AnalyticsSummary>(text);
  tv::fuzz::require(direct.has_value() == record.ok(), "the one pass and the record reader disagree");
  if (direct) tv::fuzz::require(*direct == *record, "the one pass read another summary");
  auto summary = tv::read_analytics_reply(text);
  if (!summary.ok()) return 0;
  (void)tv::format_compact_number(summary->total_views);
  (void)tv::format_one_decimal(summary->avg_engagement_rate);
  if (summary->last_refreshed) (void)tv::age_text(*summary->last_refreshed, 1'700'000'000'000);
  const auto buckets = tv::bucket_by_day(summary->posts);
  std::int64_t scale = 1;
  for (const auto& b : buckets) scale = std::max(scale, tv::metric_value(b, "likes"));
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const std::string height = tv::bar_height_text(tv::metric_value(buckets[i], "likes"), scale);
    tv::fuzz::require(!height.empty() && height.size() < 32, "bar height text");
    (void)tv::column_has_label(i, buckets.size());
    (void)tv::format_compact_number(buckets[i].likes);
  }
  for (auto column : {tv::PostColumn::Date, tv::PostColumn::Views, tv::PostColumn::EngagementRate}) {
    const auto sorted = tv::sorted_posts(summary->posts, column, true);
    tv::fuzz::require(sorted.size() == summary->posts.size(), "sorting lost a post");
  }
  for (const auto& post : summary->posts) {
    const std::string label = tv::post_date_label(post.post_date);
    const std::string caption = tv::caption_text(post.caption);
    if (base::text::is_valid_utf8(text))
      tv::fuzz::require(base::text::is_valid_utf8(label) && base::text::is_valid_utf8(caption),
                        "text cut between characters");
    (void)tv::analytics_platform_badge(post.platform);
  }
  return 0;
}
