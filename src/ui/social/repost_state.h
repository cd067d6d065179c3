#pragma once
// The repost settings dialog's one piece of state, shared by the dialog and
// its rows, and the edits a row makes to it. Each row edits its account's
// settings locally; only its Save button sends anything.
//
// Delays are stored in minutes and shown in minutes or hours. A unit switch
// keeps the number the user sees and changes what it means (90 minutes
// become 90 hours). A delay too large for 64 bits stops at the largest one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/social/repost_settings.h"
#include "app/social/x_client.h"

namespace tv {

enum class RepostSaveKind { Saving, Saved, Idle, Failed };

struct RepostSaveStatus {
  RepostSaveKind kind = RepostSaveKind::Idle;
  std::string message;  // why the last save failed
  bool operator==(const RepostSaveStatus&) const = default;
};

// One account's editing state.
struct RepostRowState {
  RepostSettings edited;  // what the controls show
  RepostSettings saved;   // what the backend holds, as far as the dialog knows
  RepostSaveStatus status;
  bool repost_in_hours = false;
  bool unrepost_in_hours = false;
  bool operator==(const RepostRowState&) const = default;
};

struct RepostLoading {
  bool operator==(const RepostLoading&) const = default;
};
struct RepostLoaded {
  std::vector<XAccount> accounts;  // as the backend listed them
  std::map<std::string, RepostRowState> rows;
  bool operator==(const RepostLoaded&) const = default;
};
struct RepostFailed {
  std::string message;
  bool operator==(const RepostFailed&) const = default;
};
using RepostModalState = std::variant<RepostLoading, RepostLoaded, RepostFailed>;

// Whether a delay of `minutes` is shown in hours: a whole number of hours,
// one at least (0 shows in minutes).
bool shown_in_hours(std::int64_t minutes);
// 60 for hours, 1 for minutes.
std::int64_t unit_factor(bool hours);
// The number a field shows for `minutes` in the unit of `factor`.
std::int64_t shown_delay(std::int64_t minutes, std::int64_t factor);
// A delay field's text: an optional sign and decimal digits, else 0;
// negative and out-of-range values give 0 too.
std::int64_t parse_delay_field(std::string_view text);

// A row fresh from the backend (or after Discard): clean, idle, units by
// the hours rule.
RepostRowState loaded_row(const RepostSettings& settings);
// The dialog's state from the two replies: a row per account in reply
// order, the defaults for an account without stored settings; settings of
// accounts not listed are not used.
RepostLoaded build_loaded_state(std::vector<XAccount> accounts,
                                const std::map<std::string, RepostSettings>& settings);

bool row_dirty(const RepostRowState& row);

// The Save button and Discard of a row.
struct RepostRowActions {
  std::string save_label;  // "Saving…", "Save changes" or "Saved"
  bool save_disabled = true;
  bool discard_shown = false;
  bool operator==(const RepostRowActions&) const = default;
};
RepostRowActions row_actions(const RepostRowState& row);

// The name a row shows: `x_name` when present (even empty), else the handle.
std::string account_display_name(const XAccount& account);
// Every account but the row's own, in order.
std::vector<XAccount> other_accounts(const std::vector<XAccount>& accounts, const std::string& own_id);
// The first rule naming `account_id`; a second one for the same account is
// kept and sent but never edited.
const CrossAccountRule* first_cross_rule(const RepostSettings& settings, const std::string& account_id);

// One edit of one row. Every change but the two of saving leaves the row
// idle.
using RepostChange = std::function<void(RepostRowState&)>;
namespace repost_change {
RepostChange set_enabled(bool on);
// The field's number times the factor it was shown with.
RepostChange set_repost_minutes(std::int64_t number, std::int64_t factor);
RepostChange set_unrepost_minutes(std::int64_t number, std::int64_t factor);
RepostChange switch_repost_unit(bool hours);
RepostChange switch_unrepost_unit(bool hours);
// Removes every rule of the account; checked appends a fresh {id, 0, 0}.
RepostChange toggle_cross_account(std::string account_id, bool checked);
RepostChange set_cross_repost_minutes(std::string account_id, std::int64_t number, std::int64_t factor);
RepostChange set_cross_unrepost_minutes(std::string account_id, std::int64_t number, std::int64_t factor);
RepostChange switch_cross_repost_unit(std::string account_id, bool hours);
RepostChange switch_cross_unrepost_unit(std::string account_id, bool hours);
RepostChange discard_changes();
RepostChange mark_saving();
// `sent` becomes the saved settings, or the error is shown; `edited` stays.
RepostChange apply_save_result(RepostSettings sent, std::optional<std::string> error);
}  // namespace repost_change

// Applies `change` to the row of `account_id`; drops it while the state is
// not loaded or has no such row.
void apply_repost_change(RepostModalState& state, const std::string& account_id,
                         const RepostChange& change);

}  // namespace tv
