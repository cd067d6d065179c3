/*
 * Turns analytics posts into what a page shows: ages, date labels, captions, sort orders, page
 * counts, daily totals and bar heights. The functions keep no state and work from their arguments
 * alone. Dates arrive as text, are cut at the `T` and split at the dashes, and each field goes
 * through one strict number parser. Unreadable input does not raise an error: depending on the
 * function it yields an empty string, a fallback text or a skipped post. For the chart, posts are
 * summed into day buckets, one metric is picked, and its value is scaled to a height.
 */
#include "app/social/analytics_figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/ellipsize.h"
#include "base/split.h"
#include "base/unicode.h"

namespace tv {

namespace {

constexpr std::size_t kCaptionChars = 80;
constexpr double kTallestBarPx = 160;
constexpr double kShortestBarPx = 2;

// A whole decimal number, one leading sign of those `signs` allows.
template <class T>
std::optional<T> parse_whole(std::string_view s, std::string_view signs = "+") {
  // from_chars accepts a leading minus but not a plus, so the plus is removed first. With the
  // default signs "+7" gives 7, while "-7" and "++7" give nothing.
  if (!s.empty() && signs.find(s.front()) != std::string_view::npos) {
    if (s.front() == '+') s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || (s.front() == '-' && s.size() > 1 && (s[1] == '-' || s[1] == '+')))
    return std::nullopt;
  if (s.front() == '-' && signs.find('-') == std::string_view::npos) return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed and fit the type: "12a" is refused, and so is 4294967296 for a
  // 32-bit unsigned field.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view date_part(std::string_view s) {
  // Without a `T`, `find` gives npos and the whole text is returned.
  return s.substr(0, s.find('T'));
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum can overflow only when both operands have the same sign, so the sign of `b` alone tells
  // which limit was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool is_continuation(char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Gives an empty string when the stamp has no `T`, too few fields or an unreadable number. From
// "2024-03-05T12:30:45.123Z" the `Z` and the fraction are cut first, so that the seconds parse as
// a whole number.
std::string age_text(std::string_view t, std::int64_t now_ms) {
  while (!t.empty() && t.back() == 'Z') t.remove_suffix(1);
  t = t.substr(0, t.find('.'));
  t = t.substr(0, t.find('+'));
  const std::size_t at = t.find('T');
  if (at == std::string_view::npos) return {};
  const auto date = base::split(t.substr(0, at), '-');
  const auto time = base::split(t.substr(at + 1), ':');
  if (date.size() < 3 || time.size() < 2) return {};
  const auto year = parse_whole<std::int32_t>(date[0]);
  const auto month = parse_whole<std::uint32_t>(date[1]);
  const auto day = parse_whole<std::uint32_t>(date[2]);
  const auto hour = parse_whole<std::uint32_t>(time[0]);
  const auto minute = parse_whole<std::uint32_t>(time[1]);
  if (!year || !month || !day || !hour || !minute) return {};
  // Seconds are optional: missing or unreadable ones count as 0 and do not reject the stamp.
  const std::uint32_t second = time.size() >= 3 ? parse_whole<std::uint32_t>(time[2]).value_or(0) : 0;

  // Out-of-range months and days roll over through the day count. A 32-bit
  // year in milliseconds passes the int64 range, so the sums are 128-bit.
  const std::int64_t months = static_cast<std::int64_t>(*year) * 12 + static_cast<std::int64_t>(*month) - 1;
  // Division rounds down for negative counts too: -1 gives year -1 and month 12. Plain truncation
  // would give year 0 and push the month out of range.
  const std::int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
  const unsigned m = static_cast<unsigned>(months - y * 12) + 1;
  // Counts on from the first of the month, so 30 February 2024 becomes 1 March.
  const __int128 days = static_cast<__int128>(base::days_from_civil({y, m, 1})) + *day - 1;
  const __int128 stamp_ms = ((days * 24 + *hour) * 60 + *minute) * 60'000 + static_cast<__int128>(second) * 1000;

  const __int128 wide_diff = static_cast<__int128>(std::max<std::int64_t>(now_ms, 0)) - stamp_ms;
  // Clamped before narrowing to 64 bits. A stamp in the future becomes -1 and so reads "just now".
  const std::int64_t diff = wide_diff > std::numeric_limits<std::int64_t>::max()
                                ? std::numeric_limits<std::int64_t>::max()
                                : (wide_diff < 0 ? -1 : static_cast<std::int64_t>(wide_diff));
  if (diff < 60'000) return "just now";
  // Each unit is rounded down from whole minutes: 129,600,000 ms is 2,160 minutes, which gives "1d
  // ago".
  const std::int64_t minutes = diff / 60'000;
  if (diff < 3'600'000) return fmt::format("{}m ago", minutes);
  if (diff < 86'400'000) return fmt::format("{}h ago", minutes / 60);
  return fmt::format("{}d ago", minutes / 1'440);
}

// The match is exact and case-sensitive; any other name gets the dash.
std::string_view analytics_platform_badge(std::string_view platform) {
  if (platform == "x") return "X";
  if (platform == "instagram") return "IG";
  if (platform == "tiktok") return "TT";
  if (platform == "youtube") return "YT";
  return "—";
}

// "2024-03-05T10:00" gives the third month's abbreviation and "5". A month above 12 is shown as it
// was written.
std::string post_date_label(const std::optional<std::string>& post_date) {
  const std::string_view whole = post_date ? std::string_view(*post_date) : std::string_view();
  const auto pieces = base::split(date_part(whole), '-');
  // Text that is not three dashed pieces is shown as its first ten characters; an absent date
  // gives an empty label.
  if (pieces.size() < 3) return std::string(base::text::take_chars(whole, 10));
  const std::uint32_t number = parse_whole<std::uint32_t>(pieces[1]).value_or(1);
  // Guards the unsigned subtraction: month 0 would otherwise wrap round to a huge index.
  const std::uint32_t index = number == 0 ? 0 : number - 1;
  const std::string month = index < 12 ? std::string(kMonthAbbreviations[index]) : std::string(pieces[1]);
  std::string_view day = pieces[2];
  while (!day.empty() && day.front() == '0') day.remove_prefix(1);
  return month + " " + std::string(day);
}

std::string caption_text(const std::optional<std::string>& caption) {
  // Only an absent caption gets this placeholder; an empty one goes on to ellipsize.
  if (!caption) return "(no caption)";
  return base::text::ellipsize(*caption, kCaptionChars);
}

namespace {

// Each post's key read once into one small array, then sorted there: a
// comparison then touches two neighbouring entries, not two posts far apart
// in a list of thousands. The index breaks ties, which keeps the list's
// order among equal keys in both directions, as a stable sort would.
template <typename KeyOf>
std::vector<std::size_t> order_by_key(const std::vector<AnalyticsPost>& posts, bool ascending, KeyOf key_of) {
  using Key = decltype(key_of(posts.front()));
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(posts.size());
  for (std::size_t i = 0; i < posts.size(); ++i) keyed.emplace_back(key_of(posts[i]), i);
  std::sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    if (a.first < b.first) return ascending;
    if (b.first < a.first) return !ascending;
    // Not reversed when descending: views 5, 9, 5 give the order 0, 2, 1 ascending and 1, 0, 2
    // descending.
    return a.second < b.second;
  });
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  for (const auto& entry : keyed) order.push_back(entry.second);
  return order;
}

// A NaN rate compares equal to every other rate, which is no order a key
// sort can keep: such a list is sorted by comparing the posts themselves.
std::vector<std::size_t> order_by_rate_with_nan(const std::vector<AnalyticsPost>& posts, bool ascending) {
  std::vector<std::size_t> order(posts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const double x = posts[a].engagement_rate, y = posts[b].engagement_rate;
    if (std::isnan(x) || std::isnan(y)) return false;
    return ascending ? x < y : y < x;
  });
  return order;
}

}  // namespace

// Returns positions in `posts`, not posts, so the result is valid only while that list stays
// unchanged.
std::vector<std::size_t> sorted_post_order(const std::vector<AnalyticsPost>& posts, PostColumn column,
                                           bool ascending) {
  switch (column) {
    case PostColumn::Date:
      return order_by_key(posts, ascending, [](const AnalyticsPost& p) {
        // Compared as text, which matches time order for dates of one ISO layout. Posts without a
        // date have an empty key and come first when ascending. The views point into `posts`,
        // which outlives the sort.
        return p.post_date ? std::string_view(*p.post_date) : std::string_view();
      });
    case PostColumn::Views: return order_by_key(posts, ascending, [](const AnalyticsPost& p) { return p.views; });
    case PostColumn::Likes: return order_by_key(posts, ascending, [](const AnalyticsPost& p) { return p.likes; });
    case PostColumn::Comments:
      return order_by_key(posts, ascending, [](const AnalyticsPost& p) { return p.comments; });
    case PostColumn::Shares: return order_by_key(posts, ascending, [](const AnalyticsPost& p) { return p.shares; });
    case PostColumn::EngagementRate:
      if (std::any_of(posts.begin(), posts.end(), [](const AnalyticsPost& p) { return std::isnan(p.engagement_rate); }))
        return order_by_rate_with_nan(posts, ascending);
      return order_by_key(posts, ascending, [](const AnalyticsPost& p) { return p.engagement_rate; });
  }
  // A column not handled above keeps the list's own order.
  std::vector<std::size_t> unsorted(posts.size());
  std::iota(unsorted.begin(), unsorted.end(), std::size_t{0});
  return unsorted;
}

std::vector<AnalyticsPost> sorted_posts(const std::vector<AnalyticsPost>& posts, PostColumn column,
                                        bool ascending) {
  std::vector<AnalyticsPost> out;
  out.reserve(posts.size());
  for (std::size_t i : sorted_post_order(posts, column, ascending)) out.push_back(posts[i]);
  return out;
}

std::size_t page_count(std::size_t posts) {
  // Rounds up without adding to `posts` first, so it cannot overflow. No posts means no pages.
  return posts / kRowsPerPage + (posts % kRowsPerPage != 0 ? 1 : 0);
}

// Sums the posts of each calendar day, in key order. Posts without a readable date are left out,
// and a day without posts gets no bucket, so neighbouring buckets may be days apart.
std::vector<DayBucket> bucket_by_day(const std::vector<AnalyticsPost>& posts) {
  std::map<std::string, DayBucket> by_key;
  for (const AnalyticsPost& post : posts) {
    if (!post.post_date || post.post_date->empty()) continue;
    const auto pieces = base::split(date_part(*post.post_date), '-');
    const auto year = parse_whole<std::int32_t>(pieces[0], "+-");
    if (!year || pieces.size() < 3) continue;
    const auto month = parse_whole<std::uint32_t>(pieces[1]);
    if (!month) continue;
    const std::string_view piece = pieces[2];
    // The day is the first two bytes, so "05 10:30" gives 5. The cut is made only where it does
    // not split a UTF-8 character; otherwise the day is taken as 01.
    const bool two = piece.size() >= 2 && (piece.size() == 2 || !is_continuation(piece[2]));
    const auto day = parse_whole<std::uint32_t>(two ? piece.substr(0, 2) : std::string_view("01"));
    if (!day) continue;

    // Zero padding makes text order equal date order for four-digit years, with "2024-09-05"
    // before "2024-10-01". It also brings "2024-3-05" and "2024-03-05" into one bucket.
    std::string key = fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
    // The map takes a copy of `key`, which is why the string can still be moved into the bucket
    // below.
    auto [it, fresh] = by_key.try_emplace(key);
    DayBucket& b = it->second;
    if (fresh) {
      b.key = std::move(key);
      // A month outside 1 to 12 still gets its bucket, but with a placeholder for its name.
      const std::string_view word =
          *month >= 1 && *month <= 12 ? kMonthAbbreviations[*month - 1] : std::string_view("???");
      b.label = fmt::format("{} {}", word, *day);
    }
    // Totals stop at the int64 limits instead of overflowing.
    b.views = saturating_add(b.views, post.views);
    b.likes = saturating_add(b.likes, post.likes);
    b.comments = saturating_add(b.comments, post.comments);
    b.shares = saturating_add(b.shares, post.shares);
  }
  std::vector<DayBucket> out;
  out.reserve(by_key.size());
  for (auto& [key, bucket] : by_key) out.push_back(std::move(bucket));
  return out;
}

std::int64_t metric_value(const DayBucket& bucket, std::string_view metric) {
  if (metric == "likes") return bucket.likes;
  if (metric == "comments") return bucket.comments;
  if (metric == "shares") return bucket.shares;
  // Any unrecognised metric name, as well as views itself, ends here.
  return bucket.views;
}

// `scale` is the value that fills the full 160 px, so it must be at least the largest value drawn
// for the bars to stay within that height. A scale of zero or less counts as 1, which avoids
// dividing by zero.
std::string bar_height_text(std::int64_t value, std::int64_t scale) {
  // Multiplied first: a third of the scale is then 160/3 correctly rounded
  // (53.333333333333336), the height the bars are known by.
  double px = static_cast<double>(value) * kTallestBarPx / static_cast<double>(std::max<std::int64_t>(scale, 1));
  // Zero and negative values still get a visible 2 px bar.
  if (!(px >= kShortestBarPx)) px = kShortestBarPx;
  char buf[64];
  // Writes the shortest text that reads back as the same double, with a point in every locale: 1
  // of 2 gives "80".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, px);
  return ec == std::errc() ? std::string(buf, end) : std::string("2");
}

bool column_has_label(std::size_t i, std::size_t n) {
  if (n < 13) return true;
  // `n` is at least 13 here, so the step is never 0. For 30 columns it is 3: columns 0, 3 and so
  // on to 27 are labelled, and the last, 29, as well.
  const std::size_t step = n / 8;
  return i % step == 0 || i + 1 == n;
}

}  // namespace tv
