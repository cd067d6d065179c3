/*
 * Holds the rules of the repost dialog, without drawing or I/O. Each fetched account becomes a row
 * with an edited and a saved copy of its settings; the difference between the two decides what
 * Save and Discard offer. Edits are functions built in repost_change, which apply_repost_change
 * runs on the row of a given account. Delays are kept in minutes throughout; hours are a way of
 * showing and typing them.
 */
#include "ui/social/repost_state.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

namespace tv {

namespace {

constexpr std::int64_t kMinutesPerHour = 60;

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  // On overflow the sign of the true product picks the limit: 9000000000000000000 typed as hours
  // becomes the largest int64.
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

// `minutes` read in the unit of `old_factor`, the same number in the unit of `new_factor`.
std::int64_t reunit(std::int64_t minutes, std::int64_t old_factor, std::int64_t new_factor) {
  // 120 minutes shown as 2 hours become 2 minutes; 90 minutes switched to hours become 5400.
  return saturating_mul(minutes / old_factor, new_factor);
}

// The first rule naming `id` in settings that are const or not.
template <class Settings>
auto* first_rule(Settings& s, const std::string& id) {
  auto it = std::find_if(s.cross_repost_accounts.begin(), s.cross_repost_accounts.end(),
                         [&](const CrossAccountRule& r) { return r.account_id == id; });
  return it == s.cross_repost_accounts.end() ? nullptr : std::to_address(it);
}

// An edit of the row's settings, after which the row is idle again.
template <class F>
RepostChange edit(F f) {
  // Resetting the status removes a "Saved ✓" or an error that no longer fits the new values.
  // mark_saving and apply_save_result set the status themselves and so do not go through here.
  return [f = std::move(f)](RepostRowState& row) {
    f(row);
    row.status = RepostSaveStatus{};
  };
}

// An edit of the first rule of one account; nothing when it has none.
template <class F>
RepostChange edit_rule(std::string id, F f) {
  return edit([id = std::move(id), f = std::move(f)](RepostRowState& row) {
    if (CrossAccountRule* r = first_rule(row.edited, id)) f(*r);
  });
}

}  // namespace

bool shown_in_hours(std::int64_t minutes) {
  // The first test keeps 0 in minutes, since 0 % 60 is 0 as well. 60 gives hours, 90 gives
  // minutes.
  return minutes >= kMinutesPerHour && minutes % kMinutesPerHour == 0;
}

std::int64_t unit_factor(bool hours) {
  return hours ? kMinutesPerHour : 1;
}

std::int64_t shown_delay(std::int64_t minutes, std::int64_t factor) {
  return minutes / factor;
}

std::int64_t parse_delay_field(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // One sign is set aside to check that the rest is digits alone, so "1.5", "1e3" and "+-5" give
  // 0. Passing this check also means `text` is not empty, which text.front() below needs.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  // from_chars takes a leading minus but not a plus.
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // A number too large for int64 gives 0, not the limit.
  if (ec != std::errc() || end != number.data() + number.size()) return 0;
  // "-5" parses as -5 and is raised to 0 here.
  return std::max<std::int64_t>(v, 0);
}

RepostRowState loaded_row(const RepostSettings& settings) {
  RepostRowState row;
  row.edited = settings;
  row.saved = settings;
  // The unit is chosen at loading and then kept in the row, so typing 60 in minutes does not turn
  // the field to hours.
  row.repost_in_hours = shown_in_hours(settings.repost_after_minutes);
  row.unrepost_in_hours = shown_in_hours(settings.unrepost_after_minutes);
  return row;
}

RepostLoaded build_loaded_state(std::vector<XAccount> accounts,
                                const std::map<std::string, RepostSettings>& settings) {
  RepostLoaded loaded;
  for (const XAccount& a : accounts) {
    auto it = settings.find(a.id);
    // An account with no stored settings starts from the defaults and counts as unchanged.
    // Settings of accounts not in the list are dropped.
    loaded.rows.insert_or_assign(a.id, loaded_row(it == settings.end() ? RepostSettings{} : it->second));
  }
  loaded.accounts = std::move(accounts);
  return loaded;
}

bool row_dirty(const RepostRowState& row) {
  return !(row.edited == row.saved);
}

RepostRowActions row_actions(const RepostRowState& row) {
  const bool dirty = row_dirty(row);
  // Saving is tested before dirty: a row being saved still differs from its saved copy and would
  // otherwise offer Save again.
  if (row.status.kind == RepostSaveKind::Saving) return {"Saving…", true, dirty};
  if (dirty) return {"Save changes", false, true};
  return {"Saved", true, false};
}

std::string account_display_name(const XAccount& a) {
  return a.x_name ? *a.x_name : a.x_username;
}

std::vector<XAccount> other_accounts(const std::vector<XAccount>& accounts, const std::string& own_id) {
  std::vector<XAccount> out;
  std::copy_if(accounts.begin(), accounts.end(), std::back_inserter(out),
               [&](const XAccount& a) { return a.id != own_id; });
  return out;
}

const CrossAccountRule* first_cross_rule(const RepostSettings& s, const std::string& id) {
  return first_rule(s, id);
}

namespace repost_change {

RepostChange set_enabled(bool on) {
  return edit([on](RepostRowState& row) { row.edited.enabled = on; });
}

RepostChange set_repost_minutes(std::int64_t number, std::int64_t factor) {
  return edit([=](RepostRowState& row) { row.edited.repost_after_minutes = saturating_mul(number, factor); });
}

RepostChange set_unrepost_minutes(std::int64_t number, std::int64_t factor) {
  return edit([=](RepostRowState& row) { row.edited.unrepost_after_minutes = saturating_mul(number, factor); });
}

RepostChange switch_repost_unit(bool hours) {
  return edit([hours](RepostRowState& row) {
    std::int64_t& m = row.edited.repost_after_minutes;
    // The old factor comes from repost_in_hours, so the flag must change after the conversion.
    m = reunit(m, unit_factor(row.repost_in_hours), unit_factor(hours));
    row.repost_in_hours = hours;
  });
}

RepostChange switch_unrepost_unit(bool hours) {
  return edit([hours](RepostRowState& row) {
    std::int64_t& m = row.edited.unrepost_after_minutes;
    m = reunit(m, unit_factor(row.unrepost_in_hours), unit_factor(hours));
    row.unrepost_in_hours = hours;
  });
}

RepostChange toggle_cross_account(std::string id, bool checked) {
  return edit([id = std::move(id), checked](RepostRowState& row) {
    auto& rules = row.edited.cross_repost_accounts;
    // Removing first leaves at most one rule for the account, even if it had several. Ticking it
    // again starts both delays at 0.
    std::erase_if(rules, [&](const CrossAccountRule& r) { return r.account_id == id; });
    if (checked) rules.push_back(CrossAccountRule{id, 0, 0});
  });
}

RepostChange set_cross_repost_minutes(std::string id, std::int64_t number, std::int64_t factor) {
  return edit_rule(std::move(id), [=](CrossAccountRule& r) {
    r.repost_after_minutes = saturating_mul(number, factor);
  });
}

RepostChange set_cross_unrepost_minutes(std::string id, std::int64_t number, std::int64_t factor) {
  return edit_rule(std::move(id), [=](CrossAccountRule& r) {
    r.unrepost_after_minutes = saturating_mul(number, factor);
  });
}

RepostChange switch_cross_repost_unit(std::string id, bool hours) {
  return edit_rule(std::move(id), [hours](CrossAccountRule& r) {
    std::int64_t& m = r.repost_after_minutes;
    // With no stored unit, the old one is read from the value, just as the row displays it: 120
    // counts as 2 hours and becomes 2 when switched to minutes.
    m = reunit(m, unit_factor(shown_in_hours(m)), unit_factor(hours));
  });
}

RepostChange switch_cross_unrepost_unit(std::string id, bool hours) {
  return edit_rule(std::move(id), [hours](CrossAccountRule& r) {
    std::int64_t& m = r.unrepost_after_minutes;
    m = reunit(m, unit_factor(shown_in_hours(m)), unit_factor(hours));
  });
}

RepostChange discard_changes() {
  return edit([](RepostRowState& row) {
    row.edited = row.saved;
    // The units go back too, worked out from the saved values as at loading.
    row.repost_in_hours = shown_in_hours(row.saved.repost_after_minutes);
    row.unrepost_in_hours = shown_in_hours(row.saved.unrepost_after_minutes);
  });
}

RepostChange mark_saving() {
  return [](RepostRowState& row) { row.status = RepostSaveStatus{RepostSaveKind::Saving, {}}; };
}

RepostChange apply_save_result(RepostSettings sent, std::optional<std::string> error) {
  return [sent = std::move(sent), error = std::move(error)](RepostRowState& row) {
    if (error) {
      row.status = RepostSaveStatus{RepostSaveKind::Failed, *error};
      return;
    }
    // What was sent becomes the saved copy, not what the row holds now, so edits made during the
    // save still count as unsaved. After a failure the saved copy is untouched and the row stays
    // as dirty as it was.
    row.saved = sent;
    row.status = RepostSaveStatus{RepostSaveKind::Saved, {}};
  };
}

}  // namespace repost_change

void apply_repost_change(RepostModalState& state, const std::string& id, const RepostChange& change) {
  auto* loaded = std::get_if<RepostLoaded>(&state);
  // A change that arrives while the dialog is loading or has failed is dropped, as is one for an
  // account without a row.
  if (!loaded) return;
  auto it = loaded->rows.find(id);
  if (it != loaded->rows.end()) change(it->second);
}

}  // namespace tv
