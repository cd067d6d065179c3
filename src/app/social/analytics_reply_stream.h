#pragma once
// The analytics list reply read in one pass, straight into the summary.
//
// A year of posts is a reply of megabytes; building the whole document first
// makes several times the summary's memory in small blocks, which a pool
// thread's allocator mostly has to take fresh from the kernel on every load.
// This reader keeps only the summary. It refuses everything the strict record
// reader refuses and may refuse more (it gives no message): the caller reads a
// refused reply again with the record reader, whose result and wording hold.

#include <optional>
#include <string_view>

#include "app/social/analytics.h"

namespace tv {

std::optional<AnalyticsSummary> read_analytics_reply_in_one_pass(std::string_view body);

}  // namespace tv
