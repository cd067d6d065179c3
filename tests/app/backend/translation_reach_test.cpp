// The backend's list of translations that can work, read from its reply;
// the real route is asked in tests/local_backend.
#include "app/backend/translation_reach.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The body must be a JSON object, otherwise the read fails. Within it, each wrong piece is dropped
// alone: "yes" counts as false, and of four offline entries only the pair with two strings
// remains.
TEST(TranslationReach, ARepliesMembersThatAreNotWhatTheyShouldBeAreLeftOut) {
  const struct {
    const char* body;
    bool ok;
    TranslationReach read;
  } cases[] = {
      {R"({"model_server": false, "offline": [{"from": "en", "to": "es"}]})", true, {false, {{"en", "es"}}}},
      {R"({"model_server": true})", true, {true, {}}},
      {R"({"model_server": "yes", "offline": [{"from": "en"}, 3, {"from": 1, "to": "es"}, {"from": "es", "to": "en"}]})",
       true, {false, {{"es", "en"}}}},
      {R"({"offline": {"from": "en", "to": "es"}})", true, {false, {}}},
      {"[]", false, {}},
      {"not json", false, {}},
  };
  for (const auto& c : cases) {
    auto read = parse_translation_reach(c.body);
    ASSERT_EQ(read.ok(), c.ok) << c.body;
    // The value is compared only when a successful read is expected, since a failed one has none.
    if (c.ok) EXPECT_EQ(*read, c.read) << c.body;
  }
  // An offline pair holds in one direction only, so en to es says nothing about es to en. With the
  // model server available, an empty offline list does not stand in the way.
  const TranslationReach offline{false, {{"en", "es"}}};
  EXPECT_TRUE(offline.can("en", "es"));
  EXPECT_FALSE(offline.can("es", "en"));
  EXPECT_TRUE((TranslationReach{true, {}}).can("es", "fr"));
}

}  // namespace
}  // namespace tv
