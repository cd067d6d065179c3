// The repost dialog's state and the edits of a row, as tables: what a field
// shows for a stored delay, what typed text stores, the unit switches, the
// cross-account rules (duplicates, unknown and own accounts), and which Save
// button and Discard a row offers.

#include "ui/social/repost_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv {
namespace {

// Top of the delay range. The parser still accepts exactly this number but reads one more as 0,
// while unit arithmetic stops here instead of wrapping.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Leaves the cross-account rules at their default and turns reposting on, so a later
// set_enabled(false) is a real edit.
RepostSettings with_delays(std::int64_t repost, std::int64_t unrepost) {
  RepostSettings s;
  s.enabled = true;
  s.repost_after_minutes = repost;
  s.unrepost_after_minutes = unrepost;
  return s;
}

TEST(RepostState, LoadedDelaysShowInTheirUnit) {
  // A delay shows in hours only when it is a positive multiple of 60: 120 shows as 2 hours, 90
  // stays 90 minutes. 0 and -60 divide evenly too, yet stay in minutes.
  const struct {
    std::int64_t minutes;
    const char* shown;
    bool hours;
  } cases[] = {{120, "2", true}, {90, "90", false}, {60, "1", true},  {59, "59", false},
               {1440, "24", true}, {0, "0", false},  {-60, "-60", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    // The same delay goes into both fields, so each table row checks both unit flags at once.
    const RepostRowState row = loaded_row(with_delays(c.minutes, c.minutes));
    EXPECT_EQ(row.repost_in_hours, c.hours);
    EXPECT_EQ(row.unrepost_in_hours, c.hours);
    // The shown number is the stored minutes divided by the unit's factor: 120 / 60 gives "2" in
    // hours, while 59 keeps a factor of 1.
    EXPECT_EQ(std::to_string(shown_delay(c.minutes, unit_factor(row.repost_in_hours))), c.shown);
    EXPECT_FALSE(row_dirty(row));
    EXPECT_EQ(row.status, RepostSaveStatus{});
  }
}

TEST(RepostState, DelayFieldText) {
  // Only plain ASCII digits with at most one leading plus count as a number. Spaces, fractions,
  // exponents, a minus sign or a full-width digit make the whole text 0, with no partial parse:
  // "1.5" is 0, not 1. A number above kMax also becomes 0 here, it does not saturate.
  const struct {
    const char* text;
    std::int64_t number;
  } cases[] = {{"abc", 0},  {"", 0},        {"1.5", 0},  {"1e3", 0},
               {" 5", 0},   {"5 ", 0},      {"-5", 0},   {"+7", 7},
               {"007", 7},  {"+", 0},       {"-", 0},    {"+-3", 0},
               {"42", 42},  {"９", 0},       {"9223372036854775807", kMax},
               {"9223372036854775808", 0},  {"-9223372036854775808", 0}};
  // The quotes in the failure message make the empty text and the padded " 5" and "5 " readable.
  for (const auto& c : cases) EXPECT_EQ(parse_delay_field(c.text), c.number) << '"' << c.text << '"';
}

TEST(RepostState, DelayEditsAndUnitSwitches) {
  namespace ch = repost_change;
  // A unit switch keeps the number on screen and changes what it means, so the stored minutes
  // change: 90 minutes become 90 * 60 = 5400. A setter takes the typed number and the factor to
  // store it with, and leaves the unit flag alone. Products beyond the range end at kMax, and -5
  // becomes -300.
  const struct {
    const char* name;
    RepostRowState start;
    std::vector<RepostChange> changes;
    std::int64_t repost, unrepost;
    bool repost_hours, unrepost_hours;
  } cases[] = {
      {"typed in minutes", loaded_row(with_delays(0, 0)), {ch::set_repost_minutes(7, 1)}, 7, 0, false, false},
      {"typed in hours", loaded_row(with_delays(120, 0)), {ch::set_repost_minutes(3, 60)}, 180, 0, true, false},
      {"90 minutes become 90 hours", loaded_row(with_delays(90, 0)), {ch::switch_repost_unit(true)}, 5400, 0,
       true, false},
      {"and back", loaded_row(with_delays(90, 0)), {ch::switch_repost_unit(true), ch::switch_repost_unit(false)},
       90, 0, false, false},
      {"2 hours become 2 minutes", loaded_row(with_delays(0, 120)), {ch::switch_unrepost_unit(false)}, 0, 2,
       false, false},
      {"choosing the shown unit again", loaded_row(with_delays(120, 0)), {ch::switch_repost_unit(true)}, 120, 0,
       true, false},
      {"a huge number saturates", loaded_row(with_delays(0, 0)), {ch::set_unrepost_minutes(kMax / 2, 60)}, 0,
       kMax, false, false},
      {"so does a huge switch", loaded_row(with_delays(kMax, 0)), {ch::switch_repost_unit(true)}, kMax, 0, true,
       false},
      {"a stored negative delay switches without wrapping", loaded_row(with_delays(-5, 0)),
       {ch::switch_repost_unit(true)}, -300, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and changes edit a row in place, so each case works on a copy of its
    // start row.
    RepostRowState row = c.start;
    // Order matters: the second switch of "and back" starts from the 5400 that the first one
    // stored.
    for (const RepostChange& change : c.changes) change(row);
    EXPECT_EQ(row.edited.repost_after_minutes, c.repost);
    EXPECT_EQ(row.edited.unrepost_after_minutes, c.unrepost);
    EXPECT_EQ(row.repost_in_hours, c.repost_hours);
    EXPECT_EQ(row.unrepost_in_hours, c.unrepost_hours);
  }
}

// Loads a row whose only special setting is the given rule list, runs the changes in order and
// returns the edited list. The row's saved list is not looked at.
std::vector<CrossAccountRule> rules_after(std::vector<CrossAccountRule> start,
                                          std::vector<RepostChange> changes) {
  RepostSettings s;
  s.cross_repost_accounts = std::move(start);
  RepostRowState row = loaded_row(s);
  for (const RepostChange& change : changes) change(row);
  return row.edited.cross_repost_accounts;
}

TEST(RepostState, CrossAccountRules) {
  namespace ch = repost_change;
  using Rules = std::vector<CrossAccountRule>;
  // Each rule reads account id, repost delay, unrepost delay. Checking an account drops its old
  // rules and appends one with zero delays, and unchecking drops all of its rules, duplicates
  // included. Delay edits touch only the first match, so 2 hours store 120 in the first "b" and
  // leave {"b", 9, 9} alone. Rules carry no unit flag, so a switch works the unit out from the
  // delay: 120 shows as 2 hours and becomes 2 minutes.
  const struct {
    const char* name;
    Rules start;
    std::vector<RepostChange> changes;
    Rules expected;
  } cases[] = {
      {"checking appends a fresh rule at the end", {{"b", 5, 0}}, {ch::toggle_cross_account("c", true)},
       {{"b", 5, 0}, {"c", 0, 0}}},
      {"unchecking removes every rule of the account", {{"b", 5, 0}, {"c", 1, 1}, {"b", 9, 9}},
       {ch::toggle_cross_account("b", false)}, {{"c", 1, 1}}},
      {"checking again starts from zero", {{"b", 5, 7}},
       {ch::toggle_cross_account("b", false), ch::toggle_cross_account("b", true)}, {{"b", 0, 0}}},
      {"a checked account checked again moves to the end afresh", {{"b", 5, 7}, {"c", 1, 1}},
       {ch::toggle_cross_account("b", true)}, {{"c", 1, 1}, {"b", 0, 0}}},
      {"a duplicate: only the first rule is edited", {{"b", 5, 0}, {"b", 9, 9}},
       {ch::set_cross_repost_minutes("b", 2, 60), ch::switch_cross_unrepost_unit("b", true)},
       {{"b", 120, 0}, {"b", 9, 9}}},
      {"a delay for an unchecked account does nothing", {{"b", 5, 0}},
       {ch::set_cross_repost_minutes("z", 3, 1), ch::switch_cross_repost_unit("z", true)}, {{"b", 5, 0}}},
      {"a unit switch reads the unit from the delay: 90 minutes become 90 hours", {{"b", 90, 0}},
       {ch::switch_cross_repost_unit("b", true)}, {{"b", 5400, 0}}},
      {"2 hours become 2 minutes", {{"b", 0, 120}}, {ch::switch_cross_unrepost_unit("b", false)}, {{"b", 0, 2}}},
      {"0 switched to hours stays 0", {{"b", 0, 0}}, {ch::switch_cross_repost_unit("b", true)}, {{"b", 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so a rule in the wrong place fails as well as a wrong delay.
    EXPECT_EQ(rules_after(c.start, c.changes), c.expected);
  }
  // A delay typed as 60 minutes shows in hours at the next render; 90 stays in minutes.
  EXPECT_TRUE(shown_in_hours(rules_after({{"b", 0, 0}}, {ch::set_cross_repost_minutes("b", 60, 1)})[0]
                                 .repost_after_minutes));
  EXPECT_FALSE(shown_in_hours(rules_after({{"b", 0, 0}}, {ch::set_cross_repost_minutes("b", 90, 1)})[0]
                                  .repost_after_minutes));
}

TEST(RepostState, DirtyComparesEveryFieldInOrder) {
  RepostSettings saved = with_delays(60, 0);
  // Two different rules are needed here: swapping them must change the list, and removing one must
  // leave the other.
  saved.cross_repost_accounts = {{"b", 1, 2}, {"c", 3, 4}};
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*edit)(RepostSettings&);
    bool dirty;
  } cases[] = {
      {"untouched", [](RepostSettings&) {}, false},
      {"enabled", [](RepostSettings& s) { s.enabled = false; }, true},
      {"repost delay", [](RepostSettings& s) { s.repost_after_minutes = 61; }, true},
      {"unrepost delay", [](RepostSettings& s) { s.unrepost_after_minutes = 1; }, true},
      {"the same rules in another order",
       [](RepostSettings& s) { std::swap(s.cross_repost_accounts[0], s.cross_repost_accounts[1]); }, true},
      {"a rule's delay", [](RepostSettings& s) { s.cross_repost_accounts[1].unrepost_after_minutes = 5; }, true},
      {"one rule fewer", [](RepostSettings& s) { s.cross_repost_accounts.pop_back(); }, true},
  };
  for (const auto& c : cases) {
    // A fresh row per case keeps one edit from making the next case dirty. The edit changes only
    // the edited settings, leaving the saved copy to compare with.
    RepostRowState row = loaded_row(saved);
    c.edit(row.edited);
    EXPECT_EQ(row_dirty(row), c.dirty) << c.name;
  }
}

TEST(RepostState, SaveAndDiscardMatrix) {
  // Saving decides the label whatever the dirty flag says. Otherwise the dirty flag alone picks
  // between "Save changes" and "Saved", so a failed save on an unchanged row still reads "Saved".
  // The last value follows the dirty flag in every case, even during a save.
  const struct {
    RepostSaveKind status;
    bool dirty;
    RepostRowActions actions;
  } cases[] = {
      {RepostSaveKind::Saving, true, {"Saving…", true, true}},
      {RepostSaveKind::Saving, false, {"Saving…", true, false}},
      {RepostSaveKind::Idle, true, {"Save changes", false, true}},
      {RepostSaveKind::Saved, true, {"Save changes", false, true}},
      {RepostSaveKind::Failed, true, {"Save changes", false, true}},
      {RepostSaveKind::Idle, false, {"Saved", true, false}},
      {RepostSaveKind::Saved, false, {"Saved", true, false}},
      {RepostSaveKind::Failed, false, {"Saved", true, false}},
  };
  for (const auto& c : cases) {
    RepostRowState row = loaded_row(with_delays(0, 0));
    row.status.kind = c.status;
    // The field is written directly because an edit through a change such as set_enabled would
    // turn the status back to Idle and lose the one under test. The saved delay is 0, so 5 makes
    // the row dirty.
    if (c.dirty) row.edited.repost_after_minutes = 5;
    EXPECT_EQ(row_actions(row), c.actions) << int(c.status) << " dirty " << c.dirty;
  }
}

TEST(RepostState, SavingEditingAndDiscarding) {
  namespace ch = repost_change;
  RepostRowState row = loaded_row(with_delays(120, 0));
  ch::set_repost_minutes(90, 1)(row);
  ch::switch_repost_unit(false)(row);
  ch::mark_saving()(row);
  EXPECT_EQ(row.status.kind, RepostSaveKind::Saving);
  // A copy taken before the next edit: the result must be applied with the settings that were
  // sent, not with whatever the row holds by then.
  const RepostSettings sent = row.edited;

  // An edit during the save makes the row idle again; the save's result
  // then lands on `saved` alone.
  ch::set_enabled(false)(row);
  EXPECT_EQ(row.status.kind, RepostSaveKind::Idle);
  // No error text means success. The sent settings become the saved ones, and the edit made
  // meanwhile stays.
  ch::apply_save_result(sent, std::nullopt)(row);
  EXPECT_EQ(row.status.kind, RepostSaveKind::Saved);
  EXPECT_EQ(row.saved, sent);
  EXPECT_FALSE(row.edited.enabled);
  // The status is Saved, but enabled still differs from the saved settings, so the row offers
  // saving again.
  EXPECT_EQ(row_actions(row), (RepostRowActions{"Save changes", false, true}));

  // A failure keeps both settings and shows its text; Discard clears it and
  // goes back to the saved settings with their units by the hours rule.
  ch::apply_save_result(row.edited, "That X account is no longer connected.")(row);
  EXPECT_EQ(row.status, (RepostSaveStatus{RepostSaveKind::Failed, "That X account is no longer connected."}));
  EXPECT_EQ(row.saved, sent);
  ch::discard_changes()(row);
  // Discard also undoes enabled = false, since the sent settings still had it on.
  EXPECT_EQ(row.edited, sent);
  EXPECT_EQ(row.status.kind, RepostSaveKind::Idle);
  EXPECT_FALSE(row.repost_in_hours);  // 90 minutes
  EXPECT_FALSE(row_dirty(row));
}

TEST(RepostState, LoadedStateAndChangesThatFindNoRow) {
  // Rows are keyed by account id, so the two "a" entries share one row, while the account list
  // itself keeps all three.
  const std::vector<XAccount> accounts = {{"a", "ann", "Ann", std::nullopt},
                                          {"b", "bob", std::nullopt, std::nullopt},
                                          {"a", "ann2", std::nullopt, std::nullopt}};
  std::map<std::string, RepostSettings> settings;
  settings["b"] = with_delays(60, 0);
  // Settings whose account is not in the list get no row. The size check below would see 3 rows
  // otherwise.
  settings["gone"] = with_delays(5, 5);
  RepostModalState state = build_loaded_state(accounts, settings);
  const auto& loaded = std::get<RepostLoaded>(state);
  EXPECT_EQ(loaded.accounts, accounts);
  ASSERT_EQ(loaded.rows.size(), 2u);  // the later "a" replaced the earlier one's entry
  // An account without stored settings starts from default ones.
  EXPECT_EQ(loaded.rows.at("a"), loaded_row(RepostSettings{}));
  EXPECT_EQ(loaded.rows.at("b"), loaded_row(with_delays(60, 0)));

  // A change for an id without a row must be dropped without inserting one, as a map's operator[]
  // would.
  apply_repost_change(state, "gone", repost_change::set_enabled(true));
  apply_repost_change(state, "a", repost_change::set_enabled(true));
  EXPECT_FALSE(std::get<RepostLoaded>(state).rows.contains("gone"));
  EXPECT_TRUE(std::get<RepostLoaded>(state).rows.at("a").edited.enabled);

  // These two states hold no rows, so a change must leave them exactly as they were. The loop
  // takes copies because the change works in place.
  for (RepostModalState other : {RepostModalState{RepostLoading{}}, RepostModalState{RepostFailed{"x"}}}) {
    const RepostModalState before = other;
    apply_repost_change(other, "a", repost_change::set_enabled(true));
    EXPECT_EQ(other, before);
  }
}

TEST(RepostState, NamesAndOtherAccounts) {
  const std::vector<XAccount> accounts = {{"a", "ann", "Ann", std::nullopt},
                                          {"b", "bob", "", std::nullopt},
                                          {"c", "cy", std::nullopt, std::nullopt},
                                          {"a", "ann", std::nullopt, std::nullopt}};
  EXPECT_EQ(account_display_name(accounts[0]), "Ann");
  // Only a missing name falls back to the user name, as for "cy" below.
  EXPECT_EQ(account_display_name(accounts[1]), "");  // an empty name stays empty
  EXPECT_EQ(account_display_name(accounts[2]), "cy");
  const std::vector<XAccount> others = other_accounts(accounts, "a");
  // Both entries with id "a" are left out, not just the first, and the rest keep their order.
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].id, "b");
  EXPECT_EQ(others[1].id, "c");
}

}  // namespace
}  // namespace tv
