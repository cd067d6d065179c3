// The program's side of the transcript script: which page messages seek or
// set the selection, and the time command sent to the page.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/transcript/transcript_sync.h"

namespace tv {
namespace {

using base::json::Json;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TranscriptSyncMessages, OnlyWellFormedSeeksAndSelectionsAct) {
  const Json fine_selection = {{"kind", "selection"}, {"text", "big world"}, {"start_word", 1},
                               {"end_word", 2},       {"start_ms", 1500},    {"end_ms", 2600},
                               {"bbox_top", 10.5},    {"bbox_bottom", 30},   {"bbox_left", 1},
                               {"bbox_right", 99},    {"viewport_h", 600}};
  // Gives the valid selection with one field changed. A null value removes the key, so a row with
  // nullptr tests a missing field, not a JSON null.
  auto with = [&](const char* key, Json v) {
    Json m = fine_selection;
    if (v.is_null())
      m.erase(key);
    else
      m[key] = std::move(v);
    return m;
  };
  // A bad field costs more or less depending on what it is. A time that is missing or fractional
  // becomes -1 and a missing box value 0, and the selection stands; a bad word index, a reversed
  // range or an unusable text drops the whole selection. Seeks must be whole numbers that fit in
  // 64 signed bits: 9223372036854775808 is one more than the largest.
  const struct {
    const char* name;
    Json message;
    std::vector<std::int64_t> seeks;
    // Compared for selection messages alone; in the other rows the empty value is just a filler.
    std::optional<TranscriptSelection> selection;  // after the message
  } cases[] = {
      {"a string", "seek", {}, std::nullopt},
      {"an array", Json::array({1, 2}), {}, std::nullopt},
      {"no kind", {{"ms", 5}}, {}, std::nullopt},
      {"a number kind", {{"kind", 5}, {"ms", 5}}, {}, std::nullopt},
      {"an unknown kind", {{"kind", "scroll"}, {"ms", 5}}, {}, std::nullopt},
      {"a seek", {{"kind", "seek"}, {"ms", 1235}}, {1235}, std::nullopt},
      {"a negative seek", {{"kind", "seek"}, {"ms", -20}}, {-20}, std::nullopt},
      {"a fractional seek", {{"kind", "seek"}, {"ms", 1234.6}}, {}, std::nullopt},
      {"a huge seek", {{"kind", "seek"}, {"ms", 1e300}}, {}, std::nullopt},
      {"past 64 bits", {{"kind", "seek"}, {"ms", 9223372036854775808ull}}, {}, std::nullopt},
      {"a text seek", {{"kind", "seek"}, {"ms", "5"}}, {}, std::nullopt},
      {"a selection", fine_selection, {},
       TranscriptSelection{"big world", 1, 2, 1500, 2600, 10.5f, 30, 1, 99, 600}},
      {"a fractional time", with("start_ms", 1500.5), {},
       TranscriptSelection{"big world", 1, 2, -1, 2600, 10.5f, 30, 1, 99, 600}},
      {"a missing time", with("end_ms", nullptr), {},
       TranscriptSelection{"big world", 1, 2, 1500, -1, 10.5f, 30, 1, 99, 600}},
      {"missing box values", with("bbox_top", nullptr), {},
       TranscriptSelection{"big world", 1, 2, 1500, 2600, 0, 30, 1, 99, 600}},
      {"start after end", with("start_word", 3), {}, std::nullopt},
      {"nothing selected", with("start_word", -1), {}, std::nullopt},
      {"an empty text", with("text", ""), {}, std::nullopt},
      {"a text that is not a string", with("text", 7), {}, std::nullopt},
      {"a fractional word index", with("start_word", 1.5), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> seeks;
    // Starts filled so that clearing and leaving alone can be told apart: a rejected selection
    // message must empty the cell, and a message of another kind must keep "stale".
    rx::Signal<std::optional<TranscriptSelection>> selection(
        TranscriptSelection{"stale", 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The order matters: some rows are a string or an array, or have no kind, and must not be
    // indexed by that key.
    const bool is_selection = c.message.is_object() && c.message.contains("kind") &&
                              c.message["kind"] == "selection";
    handle_transcript_sync_message(c.message,
                                   {[&](std::int64_t ms) { seeks.push_back(ms); }, selection});
    EXPECT_EQ(seeks, c.seeks) << c.name;
    if (is_selection)
      EXPECT_EQ(selection.peek(), c.selection) << c.name;
    else
      EXPECT_EQ(selection.peek()->text, "stale") << c.name << " must not touch the selection";
  }
}

// A span the page cannot be trusted with is no span: the program then sends
// every time, as it would with none.
TEST(TranscriptSyncMessages, QuietSpansNeedWholeOrOpenBounds) {
  // A null bound means open on that side, but an absent key makes the whole span invalid. So from
  // 2600 to null is a span, while from 1000 with no "to" is none.
  const struct {
    const char* name;
    Json message;
    std::optional<QuietSpan> span;
  } cases[] = {
      {"both bounds", {{"kind", "until"}, {"from", 1000}, {"to", 1235}}, QuietSpan{1000, 1235}},
      {"before the first word", {{"kind", "until"}, {"from", nullptr}, {"to", 1000}},
       QuietSpan{std::nullopt, 1000}},
      {"the last word", {{"kind", "until"}, {"from", 2600}, {"to", nullptr}},
       QuietSpan{2600, std::nullopt}},
      {"given up", {{"kind", "until"}}, std::nullopt},
      {"one bound missing", {{"kind", "until"}, {"from", 1000}}, std::nullopt},
      {"a fraction", {{"kind", "until"}, {"from", 1000}, {"to", 1234.6}}, std::nullopt},
      {"a text", {{"kind", "until"}, {"from", "1000"}, {"to", 1235}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Collects the calls, not just the last value: a bad message must still call back once with an
    // empty span, which an optional alone could not tell from no call.
    std::vector<std::optional<QuietSpan>> got;
    handle_transcript_sync_message(
        c.message, {{}, rx::Signal<std::optional<TranscriptSelection>>(),
                    [&](std::optional<QuietSpan> span) { got.push_back(span); }});
    EXPECT_EQ(got, std::vector<std::optional<QuietSpan>>{c.span}) << c.name;
  }
  // The start belongs to the span and the end does not, so 1235 already counts as the next word's
  // time. Without a start even -5 is inside.
  EXPECT_TRUE((QuietSpan{1000, 1235}.contains(1000)));
  EXPECT_FALSE((QuietSpan{1000, 1235}.contains(1235)));
  EXPECT_TRUE((QuietSpan{std::nullopt, 1000}.contains(-5)));
}

// The page asks for a word by its index: anything else asks nothing.
TEST(TranscriptSyncMessages, RevealsNeedAWordIndex) {
  // Index 0 is a valid word and must not be taken for a missing one. An empty list means the
  // callback was not called.
  const struct {
    const char* name;
    Json message;
    std::vector<std::size_t> words;
  } cases[] = {
      {"a word", {{"kind", "reveal"}, {"word", 3999}}, {3999}},
      {"the first word", {{"kind", "reveal"}, {"word", 0}}, {0}},
      {"a negative word", {{"kind", "reveal"}, {"word", -1}}, {}},
      {"a fraction", {{"kind", "reveal"}, {"word", 2.5}}, {}},
      {"a text", {{"kind", "reveal"}, {"word", "7"}}, {}},
      {"no word", {{"kind", "reveal"}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> got;
    // Seek is left unset here, as a reveal message has no use for it.
    handle_transcript_sync_message(c.message, {.selection = rx::Signal<std::optional<TranscriptSelection>>(),
                                               .reveal = [&](std::size_t w) { got.push_back(w); }});
    EXPECT_EQ(got, c.words) << c.name;
  }
}

TEST(TranscriptTimeCommand, PositionInWholeMillisecondsTowardZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // 1.2345 s is 1234.5 ms and gives 1234; -0.0015 s is -1.5 ms and gives -1, where rounding down
  // would give -2. NaN becomes 0 and values out of range stop at the 64-bit limits, since casting
  // such a double straight to an integer is undefined in C++.
  const std::pair<double, std::int64_t> cases[] = {
      {0.0, 0},
      {1.2345, 1234},
      {-0.0015, -1},
      {std::nan(""), 0},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-1e300, std::numeric_limits<std::int64_t>::min()},
      {inf, std::numeric_limits<std::int64_t>::max()},
  };
  for (auto [secs, ms] : cases)
    EXPECT_EQ(transcript_time_command(secs), (Json{{"cmd", "time"}, {"ms", ms}})) << secs;
}

// The player's clock and seek fill show a position that moves in the same
// frame of the page as the highlighted word: while the position stays inside
// the page's quiet span it is held (up to 0.4 s past the clock's next
// second); a time sent to the page, a step back and a pause move it at once.
struct ShownModel {
  rx::Signal<std::optional<rx::EvalHandle>> script;
  rx::Signal<double> position{0.0}, shown{0.0};
  rx::Signal<bool> paused{false};
  rx::Signal<std::optional<TranscriptSelection>> selection;
};
// The component is a plain function that gets no model, so it reads this pointer; it must be set
// before the mount.
ShownModel* g_shown = nullptr;

rx::El ShownHarness(rx::Cx& cx) {
  // No seek callback is needed, as the test sends no seek messages. The last argument is the cell
  // the held position is written to.
  use_transcript_sync(cx, g_shown->script, g_shown->position, g_shown->paused, {nullptr, g_shown->selection},
                      g_shown->shown);
  return rx::el("div");
}

TEST(TranscriptSyncShownPosition, RidesOnTheHighlightsChanges) {
  ShownModel model;
  g_shown = &model;
  // Declared after the model, so it is destroyed first, while the signals its component uses still
  // exist.
  rx::headless::HeadlessHost host;
  host.mount(rx::component(ShownHarness));
  // With exactly one script mounted, the first id must be the one the messages below have to come
  // from.
  ASSERT_EQ(host.eval_ids().size(), 1u);
  const int eid = host.eval_ids().front();
  // Moves the player and lets the effects run before reading the shown position; without settling,
  // the value could still be the old one.
  const auto at = [&](double position) {
    model.position.set(position);
    host.settle();
    return model.shown.peek();
  };
  EXPECT_EQ(at(1.3), 1.3);  // no quiet span known: every time goes to the page
  host.eval_send(eid, Json{{"kind", "until"}, {"from", 1235}, {"to", 2000}});
  host.settle();
  // 1500 ms lies between 1235 and 2000, so the clock stays at 1.3. So does 1990 ms, but 2100 ms is
  // past the end.
  EXPECT_EQ(at(1.5), 1.3);
  EXPECT_EQ(at(1.99), 1.3);
  EXPECT_EQ(at(2.1), 2.1);  // left the span: the highlight moves, and the clock with it
  host.eval_send(eid, Json{{"kind", "until"}, {"from", 2000}, {"to", nullptr}});
  host.settle();
  // The span is open from 2000 on, so only the clock's limit counts now: 2.1 shows second 2, the
  // next is 3, and the hold ends at 3.4.
  EXPECT_EQ(at(3.3), 2.1);
  EXPECT_EQ(at(3.4), 3.4);  // the clock's third second 0.4 s late
  EXPECT_EQ(at(3.2), 3.2);  // back
  // Both are set before one settle. From a shown 3.2 the position 3.7 would be held until 4.4, so
  // it is the pause that brings it through.
  model.position.set(3.7);
  model.paused.set(true);
  host.settle();
  EXPECT_EQ(model.shown.peek(), 3.7);
  EXPECT_EQ(at(5.0), 5.0);  // a seek while paused
  g_shown = nullptr;
}

TEST(TranscriptSyncShownPosition, LateWhenBackOrPastTheNextSecond) {
  // The limit depends on the whole second shown, not on the time since the last update: 2.0 and
  // 2.9 both become late at 3.4. A step back of 0.01 s is late at once. A shown NaN is late, so a
  // real position can replace it, while a NaN position is not.
  const struct {
    double shown, position;
    bool late;
  } cases[] = {{2.0, 2.0, false}, {2.0, 3.39, false}, {2.9, 3.39, false}, {2.0, 3.4, true}, {2.9, 3.4, true},
               {2.0, 1.99, true}, {kNaN, 1.0, true},  {1.0, kNaN, false}};
  for (const auto& c : cases) EXPECT_EQ(shown_position_late(c.shown, c.position), c.late) << c.shown << " " << c.position;
}

}  // namespace
}  // namespace tv
