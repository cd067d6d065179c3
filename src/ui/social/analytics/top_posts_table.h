#pragma once
// The Analytics page's table of posts: platform, caption, date, the four
// counts and the engagement rate, sortable by any column but the first, ten
// rows a page.

#include <vector>

#include "app/social/analytics.h"
#include "reactive/cx.h"
#include "reactive/element.h"

namespace tv {

struct TopPostsTableProps {
  SharedAnalyticsPosts posts;
  bool operator==(const TopPostsTableProps&) const = default;
};
rx::El TopPostsTable(rx::Cx& cx, const TopPostsTableProps& props);

}  // namespace tv
