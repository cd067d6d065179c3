#include "ui/social/analytics/top_posts_table.h"

#include <algorithm>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "app/social/analytics_figures.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer_preview.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

struct SortState {
  rx::Signal<PostColumn> column;
  rx::Signal<bool> ascending;
};

El sort_header_button(const SortState& sort, PostColumn column, std::string_view header) {
  std::string text(header);
  const bool current = sort.column.read() == column;
  const bool ascending = sort.ascending.read();
  if (current) text += ascending ? " ↑" : " ↓";
  return el("button").cls("analytics-th-btn").text(text).on("click", [sort, column](Event&) {
    if (sort.column.peek() == column) {
      sort.ascending.set(!sort.ascending.peek());
    } else {
      sort.column.set(column);
      sort.ascending.set(false);
    }
  });
}

// The caption opens its post in the browser, and only a web address does:
// the address comes from the backend.
El caption_element(const AnalyticsPost& post) {
  const std::string text = caption_text(post.caption);
  if (!post.platform_post_url || !is_web_address(*post.platform_post_url))
    return el("span").cls("analytics-post-text").text(text);
  return el("a")
      .cls("analytics-post-text")
      .attr("href", *post.platform_post_url)
      .text(text)
      .on(
          "click",
          [url = *post.platform_post_url](Event&) {
            auto st = desktop::platform().open_url(url);
            if (!st.ok()) base::diag("analytics", "open post failed: {}", st.error().chain());
          },
          rx::kPreventDefault);
}

El post_row(const AnalyticsPost& post) {
  auto num = [](std::string text) { return el("td").cls("analytics-td num").text(text); };
  return el("tr").children(
      el("td").cls("analytics-td").children(el("div").cls("analytics-post-cell").children(
          el("span").cls("analytics-post-platform").text(analytics_platform_badge(post.platform)), caption_element(post))),
      el("td").cls("analytics-td").text(post_date_label(post.post_date)), num(format_compact_number(post.views)),
      num(format_compact_number(post.likes)), num(format_compact_number(post.comments)),
      num(format_compact_number(post.shares)), num(format_one_decimal(post.engagement_rate) + "%"));
}

El pagination(rx::Signal<std::size_t> page, std::size_t shown, std::size_t pages) {
  El prev = el("button").cls("analytics-page-btn").text("Prev").flag("disabled", shown == 0).on(
      "click", [page, shown](Event&) { page.set(shown == 0 ? 0 : shown - 1); });
  El next = el("button").cls("analytics-page-btn").text("Next").flag("disabled", shown + 1 >= pages).on(
      "click", [page, shown](Event&) { page.set(shown + 1); });
  return el("div").cls("analytics-pagination").children(
      std::move(prev), el("span").cls("analytics-page-info").text(fmt::format("Page {} of {}", shown + 1, pages)),
      std::move(next));
}

}  // namespace

El TopPostsTable(rx::Cx& cx, const TopPostsTableProps& p) {
  const SortState sort{cx.signal<PostColumn>([] { return PostColumn::Views; }), cx.signal<bool>()};
  rx::Signal<std::size_t> page = cx.signal<std::size_t>();

  static const std::vector<AnalyticsPost> kNone;
  const std::vector<AnalyticsPost>& posts = p.posts ? *p.posts : kNone;
  const PostColumn column = sort.column.read();
  const bool ascending = sort.ascending.read();
  // Sorted once per order: turning a page does not sort again.
  const std::vector<std::size_t>& order = cx.memo(std::tuple(p.posts, column, ascending),
                                                  [&] { return sorted_post_order(posts, column, ascending); });
  const std::size_t pages = page_count(order.size());
  // The list does not change while the table is mounted, but a page past
  // the end would show nothing: keep it within the pages there are.
  const std::size_t shown = pages == 0 ? 0 : std::min(page.read(), pages - 1);

  // Rows go by their place on the page, not by post: a sort or a page turn
  // then rewrites the ten rows' texts in place, where rows keyed by post
  // would all be replaced by new ones for the page to style and lay out
  // again. A row holds no state of its own that would have to follow its post.
  std::vector<El> rows;
  const std::size_t end = std::min(order.size(), shown * kRowsPerPage + kRowsPerPage);
  for (std::size_t i = shown * kRowsPerPage; i < end; ++i) rows.push_back(post_row(posts[order[i]]));

  auto th = [&](const char* cls, PostColumn column, std::string_view header) {
    return el("th").cls(cls).child(sort_header_button(sort, column, header));
  };
  El head = el("tr").children(el("th").cls("analytics-th post-col").text("Post"),
                              th("analytics-th", PostColumn::Date, "Date"),
                              th("analytics-th num", PostColumn::Views, "Views"),
                              th("analytics-th num", PostColumn::Likes, "Likes"),
                              th("analytics-th num", PostColumn::Comments, "Comments"),
                              th("analytics-th num", PostColumn::Shares, "Shares"),
                              th("analytics-th num", PostColumn::EngagementRate, "Eng. rate"));
  return el("div").cls("analytics-chart-card").children(
      el("div").cls("analytics-chart-title").text("Top posts"),
      el("div").cls("analytics-table-wrap").children(el("table").cls("analytics-table").children(
          el("thead").child(std::move(head)), el("tbody").children_list(std::move(rows)))),
      pages > 1 ? pagination(page, shown, pages) : El());
}

}  // namespace tv
