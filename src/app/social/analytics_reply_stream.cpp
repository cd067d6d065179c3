#include "app/social/analytics_reply_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/json.h"

namespace tv {

namespace {

using Json = base::json::Json;

// As deep as the record reader lets a document nest.
constexpr std::size_t kMaxDepth = 512;

// Each record's members in its order, a bit each in a level's `seen`.
enum SummaryField : int {
  kTotalViews,
  kTotalLikes,
  kTotalComments,
  kTotalShares,
  kPostCount,
  kAvgEngagementRate,
  kLastRefreshed,
  kPosts,
  kSummaryFields
};
constexpr std::array<std::string_view, kSummaryFields> kSummaryNames = {
    "total_views", "total_likes", "total_comments", "total_shares", "post_count", "avg_engagement_rate",
    "last_refreshed", "posts"};
constexpr std::uint32_t kSummaryRequired = ((1u << kSummaryFields) - 1) & ~(1u << kLastRefreshed);

enum PostField : int {
  kId,
  kPlatform,
  kPlatformPostId,
  kPlatformPostUrl,
  kPostDate,
  kViews,
  kLikes,
  kComments,
  kShares,
  kEngagementRate,
  kCaption,
  kPostFields
};
constexpr std::array<std::string_view, kPostFields> kPostNames = {
    "id",    "platform", "platform_post_id", "platform_post_url", "post_date", "views",
    "likes", "comments", "shares",           "engagement_rate",   "caption"};
constexpr std::uint32_t kPostRequired =
    ((1u << kPostFields) - 1) & ~((1u << kPlatformPostUrl) | (1u << kPostDate) | (1u << kCaption));

template <std::size_t N>
int field_of(const std::array<std::string_view, N>& names, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == key) return static_cast<int>(i);
  return -1;
}

// A scalar as the parser hands it over.
struct Scalar {
  enum Kind { Null, Bool, Signed, Unsigned, Float, String } kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string* s = nullptr;
};

// The record reader's rules for each kind of field.
bool take(const Scalar& v, std::int64_t& out) {
  if (v.kind == Scalar::Signed) {
    out = v.i;
    return true;
  }
  if (v.kind == Scalar::Unsigned && v.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v.u);
    return true;
  }
  return false;
}

bool take(const Scalar& v, double& out) {
  double d = 0;
  switch (v.kind) {
    case Scalar::Signed: d = static_cast<double>(v.i); break;
    case Scalar::Unsigned: d = static_cast<double>(v.u); break;
    case Scalar::Float: d = v.d; break;
    default: return false;
  }
  if (!std::isfinite(d)) return false;
  out = d;
  return true;
}

bool take(const Scalar& v, std::string& out) {
  if (v.kind != Scalar::String) return false;
  out = std::move(*v.s);
  return true;
}

bool take(const Scalar& v, std::optional<std::string>& out) {
  if (v.kind == Scalar::Null) {
    out.reset();
    return true;
  }
  if (v.kind != Scalar::String) return false;
  out = std::move(*v.s);
  return true;
}

// What a level of the document is to the summary. Skipped levels are the
// values of members no record knows; their keys are still checked.
enum class Role { Summary, Posts, Post, Skipped };

struct Level {
  Role role = Role::Skipped;
  std::uint32_t seen = 0;
  int field = -1;  // the member whose value comes next; -1 for an unknown one
  std::vector<std::string> unknown_keys;
};

class Reader {
 public:
  explicit Reader(AnalyticsSummary& out) : out_(out) {}

  bool finished() const { return finished_; }

  bool null() { return scalar({Scalar::Null}); }
  bool boolean(bool) { return scalar({Scalar::Bool}); }
  bool number_integer(std::int64_t v) { return scalar({Scalar::Signed, v}); }
  bool number_unsigned(std::uint64_t v) { return scalar({Scalar::Unsigned, 0, v}); }
  bool number_float(double v, const std::string&) { return scalar({Scalar::Float, 0, 0, v}); }
  bool string(std::string& v) { return scalar({Scalar::String, 0, 0, 0, &v}); }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (levels_.empty()) return enter(Role::Summary);
    const Level& at = levels_.back();
    switch (at.role) {
      case Role::Posts:
        out_.posts.emplace_back();
        return enter(Role::Post);
      case Role::Skipped:
        return enter(Role::Skipped);
      default:
        // No member of the summary or of a post is an object.
        return at.field < 0 && enter(Role::Skipped);
    }
  }
  bool start_array(std::size_t) {
    if (levels_.empty()) return false;
    const Level& at = levels_.back();
    switch (at.role) {
      case Role::Summary:
        if (at.field == kPosts) return enter(Role::Posts);
        return at.field < 0 && enter(Role::Skipped);
      case Role::Post:
        return at.field < 0 && enter(Role::Skipped);
      case Role::Posts:
        return false;
      case Role::Skipped:
        return enter(Role::Skipped);
    }
    return false;
  }
  bool key(std::string& k) {
    Level& at = levels_.back();
    at.field = at.role == Role::Summary ? field_of(kSummaryNames, k)
               : at.role == Role::Post  ? field_of(kPostNames, k)
                                        : -1;
    if (at.field >= 0) {
      const std::uint32_t bit = 1u << at.field;
      if (at.seen & bit) return false;
      at.seen |= bit;
      return true;
    }
    for (const std::string& seen : at.unknown_keys)
      if (seen == k) return false;
    at.unknown_keys.push_back(k);
    return true;
  }
  bool end_object() {
    const Level& at = levels_.back();
    if (at.role == Role::Summary) {
      if ((at.seen & kSummaryRequired) != kSummaryRequired) return false;
      finished_ = true;
    }
    if (at.role == Role::Post && (at.seen & kPostRequired) != kPostRequired) return false;
    levels_.pop_back();
    return true;
  }
  bool end_array() {
    levels_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool enter(Role role) {
    if (levels_.size() >= kMaxDepth) return false;
    levels_.emplace_back().role = role;
    return true;
  }

  bool scalar(const Scalar& v) {
    if (levels_.empty()) return false;  // the reply is not an object
    const Level& at = levels_.back();
    switch (at.role) {
      case Role::Skipped: return true;
      case Role::Posts: return false;
      case Role::Summary: return at.field < 0 || summary_field(at.field, v);
      case Role::Post: return at.field < 0 || post_field(at.field, v);
    }
    return false;
  }

  bool summary_field(int field, const Scalar& v) {
    AnalyticsSummary& s = out_;
    switch (field) {
      case kTotalViews: return take(v, s.total_views);
      case kTotalLikes: return take(v, s.total_likes);
      case kTotalComments: return take(v, s.total_comments);
      case kTotalShares: return take(v, s.total_shares);
      case kPostCount: return take(v, s.post_count);
      case kAvgEngagementRate: return take(v, s.avg_engagement_rate);
      case kLastRefreshed: return take(v, s.last_refreshed);
      default: return false;  // the posts are an array
    }
  }

  bool post_field(int field, const Scalar& v) {
    AnalyticsPost& p = out_.posts.back();
    switch (field) {
      case kId: return take(v, p.id);
      case kPlatform: return take(v, p.platform);
      case kPlatformPostId: return take(v, p.platform_post_id);
      case kPlatformPostUrl: return take(v, p.platform_post_url);
      case kPostDate: return take(v, p.post_date);
      case kViews: return take(v, p.views);
      case kLikes: return take(v, p.likes);
      case kComments: return take(v, p.comments);
      case kShares: return take(v, p.shares);
      case kEngagementRate: return take(v, p.engagement_rate);
      case kCaption: return take(v, p.caption);
      default: return false;
    }
  }

  AnalyticsSummary& out_;
  std::vector<Level> levels_;
  bool finished_ = false;
};

}  // namespace

namespace {

// About how many posts the reply holds, so that the list is made once at its
// size: grown by doubling, a year of posts is moved several times, each time
// into memory fresh from the kernel. A key can only appear in the text as a
// key or as a whole string value, both rare outside the posts; every post is
// over 100 bytes, which bounds what a hostile reply can make this reserve.
std::size_t posts_in(std::string_view body) {
  constexpr std::string_view kKey = "\"platform_post_id\"";
  constexpr std::size_t kLeastPostBytes = 100;
  std::size_t n = 0;
  for (std::size_t at = body.find(kKey); at != std::string_view::npos; at = body.find(kKey, at + kKey.size())) ++n;
  return std::min(n, body.size() / kLeastPostBytes);
}

}  // namespace

std::optional<AnalyticsSummary> read_analytics_reply_in_one_pass(std::string_view body) {
  AnalyticsSummary out;
  out.posts.reserve(posts_in(body));
  try {
    Reader reader(out);
    if (!Json::sax_parse(body.begin(), body.end(), &reader) || !reader.finished()) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tv
