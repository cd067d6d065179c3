// The selection's run over a shown list: what it counts, holds and spells
// out once keys are taken out, put back, repeated or the list is another.
#include "ui/library/item_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tv {
namespace {

// A fixed list of keys. Its id is the address of its own vector, so two lists with equal keys
// still count as different lists.
class Keys final : public ShownKeys {
 public:
  explicit Keys(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::size_t size() const override { return keys_.size(); }
  const std::string& key(std::size_t i) const override { return keys_[i]; }
  const void* id() const override { return &keys_; }

 private:
  std::vector<std::string> keys_;
};

std::shared_ptr<const ShownKeys> list(std::vector<std::string> keys) {
  return std::make_shared<Keys>(std::move(keys));
}

using Set = std::set<std::string>;

// Both ends of a run are included: 1 to 3 over abcde selects b, c and d. Each case starts from an
// empty selection.
TEST(ItemSelection, RunsCountAndHoldTheirKeysOnce) {
  const auto abcde = list({"a", "b", "c", "d", "e"});
  const auto repeated = list({"x", "y", "x", "z"});
  struct Case {
    const char* what;
    std::function<void(ItemSelection&)> steps;
    Set want;
  };
  const std::vector<Case> cases = {
      {"a run", [&](ItemSelection& s) { s.insert_run(abcde, 1, 3); }, {"b", "c", "d"}},
      {"a loose key inside the run is one key",
       [&](ItemSelection& s) {
         // Here b is both loose and inside the run, so the size must be 6, not 7.
         s.insert("b");
         s.insert("z");
         s.insert_run(abcde, 0, 4);
       },
       {"a", "b", "c", "d", "e", "z"}},
      {"taken out, then back",
       [&](ItemSelection& s) {
         s.insert_run(abcde, 0, 4);
         // The result of erase tells whether the key was held, so a second erase of c gives false.
         EXPECT_TRUE(s.erase("c"));
         EXPECT_FALSE(s.erase("c"));
         s.insert("c");
         EXPECT_TRUE(s.erase("e"));
       },
       {"a", "b", "c", "d"}},
      {"a key of the list outside the run is loose",
       [&](ItemSelection& s) {
         s.insert_run(abcde, 0, 1);
         s.insert("e");
         EXPECT_TRUE(s.erase("e"));
         EXPECT_FALSE(s.erase("d"));
       },
       {"a", "b"}},
      {"touching runs join, putting back what the new one covers",
       [&](ItemSelection& s) {
         s.insert_run(abcde, 0, 2);
         s.erase("a");
         s.erase("c");
         // The runs share place 2. The new one covers c and brings it back, but not a, which stays
         // out.
         s.insert_run(abcde, 2, 3);
       },
       {"b", "c", "d"}},
      {"runs apart leave the keys between",
       [&](ItemSelection& s) {
         s.insert_run(abcde, 0, 0);
         s.insert_run(abcde, 3, 4);
       },
       {"a", "d", "e"}},
      {"a run over another list spells the first out",
       [&](ItemSelection& s) {
         s.insert_run(abcde, 0, 2);
         s.erase("b");
         // The first run leaves a and c as loose keys, and c is also in the new run. One erase
         // must take it out of both.
         s.insert_run(list({"c", "q"}), 0, 1);
         EXPECT_TRUE(s.erase("c"));
       },
       {"a", "q"}},
      {"a repeated key counts once and goes at both places",
       [&](ItemSelection& s) {
         // Four places but three keys, as x stands at 0 and 2.
         s.insert_run(repeated, 0, 3);
         EXPECT_EQ(s.size(), 3u);
         s.erase("x");
       },
       {"y", "z"}},
      {"a run without the first place of a repeated key still holds it",
       [&](ItemSelection& s) {
         s.insert("x");
         // Only the second x, at place 2, lies in this run. It must be matched with the loose x,
         // or the size would be 3.
         s.insert_run(repeated, 2, 3);
         EXPECT_EQ(s.size(), 2u);
         EXPECT_TRUE(s.erase("x"));
       },
       {"z"}},
      {"a joining run puts back a repeated key it covers at another place",
       [&](ItemSelection& s) {
         s.insert_run(repeated, 0, 1);
         s.erase("x");
         // The x was taken out at place 0, yet covering it at place 2 puts the key back.
         s.insert_run(repeated, 2, 3);
       },
       {"x", "y", "z"}},
      {"a run past the list's end selects nothing", [&](ItemSelection& s) { s.insert_run(abcde, 2, 5); }, {}},
  };
  // Every way of asking must agree with the wanted set. In the last case place 5 is one past the
  // end of five keys, and the whole run is dropped, not cut short.
  for (const Case& c : cases) {
    ItemSelection s;
    c.steps(s);
    EXPECT_EQ(s.keys(), c.want) << c.what;
    EXPECT_EQ(s.size(), c.want.size()) << c.what;
    EXPECT_EQ(s.empty(), c.want.empty()) << c.what;
    // Keys that should not be held are asked for too, so a wrong yes also fails.
    for (const std::string k : {"a", "b", "c", "d", "e", "q", "x", "y", "z"})
      EXPECT_EQ(s.contains(k), c.want.contains(k)) << c.what << ": " << k;
    EXPECT_EQ(s.any_of([](const std::string& k) { return k == "d"; }), c.want.contains("d")) << c.what;
  }
}

TEST(ItemSelection, ACardOfTheRunsListIsReadByItsPlace) {
  const auto abcde = list({"a", "b", "c", "d", "e"});
  ItemSelection s;
  s.insert_run(abcde, 1, 3);
  s.erase("c");
  s.insert("e");
  // Place 2 is c, taken out of the run, and place 4 is e, outside the run but held as a loose key.
  const std::vector<bool> want = {false, true, false, true, true};
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(s.contains_at(abcde->id(), i, abcde->key(i)), want[i]) << i;
  // Another list showing the same keys elsewhere is asked by key.
  const auto other = list({"d", "a", "b"});
  // Going by place in abcde would get all three wrong: place 0 is outside the run, place 1 is the
  // selected b, and place 2 is the erased c.
  EXPECT_TRUE(s.contains_at(other->id(), 0, "d"));
  EXPECT_FALSE(s.contains_at(other->id(), 1, "a"));
  EXPECT_TRUE(s.contains_at(other->id(), 2, "b"));
}

// The kept answer is the selection's as it is now: each kind of change
// forgets it, so a card asking after the change is not told the old one.
TEST(ItemSelection, TheKeptAnswerFollowsEveryChange) {
  const auto with_d = list({"a", "d", "e"});
  const auto without_d = list({"p", "q"});
  const auto is_d = [](const std::string& k) { return k == "d"; };
  struct Step {
    const char* what;
    std::function<void(ItemSelection&)> change;
    bool want;
  };
  // The steps build on one another in one selection, so their order matters. The spelling-out step
  // must keep the answer true, since d stays selected when its run gives way to another list.
  const std::vector<Step> steps = {
      {"a loose key", [](ItemSelection& s) { s.insert("d"); }, true},
      {"the loose key erased", [](ItemSelection& s) { s.erase("d"); }, false},
      {"a run holding it", [&](ItemSelection& s) { s.insert_run(with_d, 0, 2); }, true},
      {"taken out of the run", [](ItemSelection& s) { s.erase("d"); }, false},
      {"put back", [](ItemSelection& s) { s.insert("d"); }, true},
      {"spelled out by a run over another list", [&](ItemSelection& s) { s.insert_run(without_d, 0, 1); }, true},
      {"erased once spelled out", [](ItemSelection& s) { s.erase("d"); }, false},
  };
  ItemSelection s;
  // Asking before the first step leaves a false answer to keep, which inserting d must then
  // forget.
  EXPECT_FALSE(s.any_of_kept(is_d));
  for (const Step& step : steps) {
    step.change(s);
    EXPECT_EQ(s.any_of_kept(is_d), step.want) << step.what;
    // With no change since the last call, the repeated question must get the same answer.
    EXPECT_EQ(s.any_of_kept(is_d), step.want) << step.what << ", asked again";
  }
}

}  // namespace
}  // namespace tv
