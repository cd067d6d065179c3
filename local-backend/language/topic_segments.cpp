#include "language/topic_segments.h"

#include <algorithm>

namespace localbackend::language {

// Equal runs of units until the cohesion segmenter lands.
std::vector<TopicSegment> segment_topics(std::string_view, const std::vector<Token>&,
                                         const std::vector<Unit>& units, std::size_t wanted) {
  std::vector<TopicSegment> out;
  if (units.empty()) return out;
  const std::size_t count = std::clamp<std::size_t>(wanted ? wanted : 1, 1, units.size());
  for (std::size_t i = 0; i < count; ++i)
    out.push_back({units.size() * i / count, units.size() * (i + 1) / count, i ? 0.5 : 0.0, 0.5});
  return out;
}

}  // namespace localbackend::language
