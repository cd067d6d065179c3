/*
 * Draws one account's row from its entry in the dialog's state and turns each input into a
 * RepostChange. The change goes through the row's updater into that shared state, which the row
 * reads again for its next render. Small helpers build the controls from the updater and a
 * function that makes the change from the typed number or chosen unit. Save marks the row as
 * saving, sends a copy of the edited settings on the blocking pool and feeds the outcome back as
 * one more change.
 */
#include "ui/social/repost_row.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Sends one change to this row's entry of the dialog's state.
using UpdateRow = std::function<void(const RepostChange&)>;

// The updater holds the signal and the id rather than a reference to the row, since each load
// replaces the map of rows. The row is looked up at each call, and a change for one no longer
// there does nothing.
UpdateRow row_updater(rx::Signal<RepostModalState> state, std::string id) {
  return [state, id = std::move(id)](const RepostChange& change) {
    apply_repost_change(*state.write(), id, change);
  };
}

// Ends with the row: a save still running when the dialog closes finishes on
// the backend, and the next opening shows what it holds.
rx::Task<void> save_repost_row(std::shared_ptr<const RepostServices> services, Session session,
                               std::string account_id, RepostSettings sent, UpdateRow update) {
  auto job = rx::run_blocking(
      [services, session, account_id, sent] { return services->save_settings(session, account_id, sent); });
  auto joined = co_await job;
  // Left empty on success; apply_save_result takes an absent error as saved. The job's own failure
  // is tested first because there is no backend answer to look at then.
  std::optional<std::string> error;
  if (!joined.ok())
    error = "join error: " + joined.error().message;
  else if (!joined.value().ok())
    error = joined.value().error().message();
  update(repost_change::apply_save_result(std::move(sent), std::move(error)));
}

El unit_dropdown(bool hours, UpdateRow update, std::function<RepostChange(bool)> change) {
  return rx::component(UnitDropdown,
                       UnitDropdownProps{hours, rx::Callback<void(bool)>::of(
                                                    [update, change](bool h) { update(change(h)); })},
                       "UnitDropdown");
}

// A delay field showing `minutes` in the unit of `factor`; what is typed is
// sent with that same factor.
El delay_field(std::int64_t minutes, std::int64_t factor,
               std::function<RepostChange(std::int64_t number)> change, UpdateRow update) {
  // With 120 minutes and factor 60 the field shows 2, and typing 3 sends 3 with factor 60, stored
  // as 180. Text that is no whole number, an emptied field included, is sent as 0.
  return el("input")
      .cls("repost-num")
      .attr("type", "number")
      .attr("min", "0")
      .value(std::to_string(shown_delay(minutes, factor)))
      .on("input", [update, change](Event& e) { update(change(parse_delay_field(e.value))); });
}

El row_head(const XAccount& account, bool enabled, const UpdateRow& update) {
  // Without a picture an empty box of the same class takes its place.
  El avatar = account.profile_image_url
                  ? el("img").cls("repost-row-avatar").attr("src", *account.profile_image_url).attr("alt", "")
                  : el("div").cls("repost-row-avatar");
  return el("div").cls("repost-row-head").children(
      std::move(avatar),
      el("div").cls("repost-row-id").children(
          el("span").cls("repost-row-name").text(account_display_name(account)),
          el("span").cls("repost-row-handle").text("@" + account.x_username)),
      el("label").cls("repost-row-toggle").children(
          el("input").attr("type", "checkbox").checked(enabled).on("change", [update](Event& e) {
            update(repost_change::set_enabled(e.value == "true"));
          }),
          el("span").text(enabled ? "Auto-repost on" : "Auto-repost off")));
}

// Serves either delay of a rule; `set` and `switch_unit` decide which of the two is changed.
El cross_timing_row(const char* label, std::int64_t minutes, const std::string& id,
                    RepostChange (*set)(std::string, std::int64_t, std::int64_t),
                    RepostChange (*switch_unit)(std::string, bool), const UpdateRow& update) {
  // A rule stores no unit, so it is worked out from the value at each render: 120 shows as 2
  // hours, 90 as 90 minutes. The setter gets the same factor, so the typed number is stored in the
  // unit on display.
  const bool hours = shown_in_hours(minutes);
  const std::int64_t factor = unit_factor(hours);
  return el("div").cls("repost-cross-timing-row").children(
      el("span").cls("repost-cross-timing-label").text(label),
      delay_field(minutes, factor, [id, factor, set](std::int64_t n) { return set(id, n, factor); }, update),
      unit_dropdown(hours, update, [id, switch_unit](bool h) { return switch_unit(id, h); }));
}

El cross_item(const XAccount& other, const RepostSettings& edited, const UpdateRow& update) {
  // Points into the edited settings and holds for this render alone; the handlers capture the
  // account's id instead.
  const CrossAccountRule* rule = first_cross_rule(edited, other.id);
  const bool checked = rule != nullptr;
  El item = el("div").cls(checked ? "repost-cross-row checked" : "repost-cross-row");
  item.child(el("label").cls("repost-cross-item").children(
      el("input").attr("type", "checkbox").checked(checked).on("change", [update, id = other.id](Event& e) {
        update(repost_change::toggle_cross_account(id, e.value == "true"));
      }),
      el("span").text(fmt::format("{}  ·  @{}", account_display_name(other), other.x_username))));
  // An unticked account has no rule, hence no delays to show.
  if (!checked) return std::move(item).key(other.id);
  El unrepost = cross_timing_row("Then unrepost after", rule->unrepost_after_minutes, other.id,
                                 repost_change::set_cross_unrepost_minutes,
                                 repost_change::switch_cross_unrepost_unit, update);
  unrepost.child(el("span").cls("posts-hint").text("0 = keep forever"));
  item.child(el("div").cls("repost-cross-timing").children(
      cross_timing_row("Repost after", rule->repost_after_minutes, other.id,
                       repost_change::set_cross_repost_minutes, repost_change::switch_cross_repost_unit,
                       update),
      std::move(unrepost)));
  return std::move(item).key(other.id);
}

El delay_block(const RepostRowState& row, const std::vector<XAccount>& others, const UpdateRow& update) {
  const RepostSettings& e = row.edited;
  // Unlike the rules, the row's own delays have their unit stored beside them, so 120 stays 120
  // while minutes is chosen.
  const std::int64_t repost_factor = unit_factor(row.repost_in_hours);
  const std::int64_t unrepost_factor = unit_factor(row.unrepost_in_hours);
  std::vector<El> block;
  block.push_back(el("div").cls("repost-knob").children(
          el("label").cls("repost-knob-label").text("Repost after"),
          el("div").cls("repost-knob-row").children(
              delay_field(e.repost_after_minutes, repost_factor,
                          [repost_factor](std::int64_t n) {
                            return repost_change::set_repost_minutes(n, repost_factor);
                          },
                          update),
              unit_dropdown(row.repost_in_hours, update, repost_change::switch_repost_unit))));
  block.push_back(el("div").cls("repost-knob").children(
          el("label").cls("repost-knob-label").text("Then unrepost after"),
          el("div").cls("repost-knob-row").children(
              delay_field(e.unrepost_after_minutes, unrepost_factor,
                          [unrepost_factor](std::int64_t n) {
                            return repost_change::set_unrepost_minutes(n, unrepost_factor);
                          },
                          update),
              unit_dropdown(row.unrepost_in_hours, update, repost_change::switch_unrepost_unit)),
          el("span").cls("posts-hint").text("Set to 0 to keep the repost forever.")));
  // With a single account there is no other one to repost from, so the list and its label are left
  // out.
  if (others.empty()) return rx::fragment(std::move(block));
  std::vector<El> items;
  items.reserve(others.size());
  for (const XAccount& o : others) items.push_back(cross_item(o, e, update));
  block.push_back(el("div").cls("repost-knob").children(
      el("label").cls("repost-knob-label").text("Also repost from these accounts"),
      el("div").cls("repost-cross-list").children_list(std::move(items))));
  return rx::fragment(std::move(block));
}

// Idle draws nothing; neither does Saving, which the Save button's label already tells.
El status_line(const RepostSaveStatus& status) {
  if (status.kind == RepostSaveKind::Saved) return el("div").cls("posts-status-ok").text("Saved ✓");
  if (status.kind == RepostSaveKind::Failed) return el("div").cls("posts-status-err").text(status.message);
  return {};
}

}  // namespace

El UnitDropdown(rx::Cx&, const UnitDropdownProps& p) {
  DropdownFlatProps d;
  d.value = p.hours ? "hours" : "minutes";
  d.options = {{"minutes", "minutes", false}, {"hours", "hours", false}};
  d.width = "110px";
  // The dropdown speaks in option values; a value other than "hours" counts as minutes.
  d.on_change = rx::Callback<void(std::string)>::of(
      [on_change = p.on_change](const std::string& v) { on_change(std::string_view(v) == "hours"); });
  return rx::component(DropdownFlat, std::move(d), "DropdownFlat");
}

El RepostAccountRow(rx::Cx& cx, const RepostAccountRowProps& p) {
  const rx::Handle self = cx.handle();
  const auto* loaded = std::get_if<RepostLoaded>(&p.state.read());
  if (!loaded) return {};
  auto found = loaded->rows.find(p.account.id);
  if (found == loaded->rows.end()) return {};
  const RepostRowState& row = found->second;
  const UpdateRow update = row_updater(p.state, p.account.id);
  const RepostRowActions actions = row_actions(row);

  El actions_el = el("div").cls("repost-row-actions");
  if (actions.discard_shown)
    actions_el.child(el("button").cls("ghost").text("Discard").on(
        "click", [update](Event&) { update(repost_change::discard_changes()); }));
  actions_el.child(el("button")
                       .cls("primary")
                       .flag("disabled", actions.save_disabled)
                       .text(actions.save_label)
                       .on("click", [self, update, session = p.session, services = p.services,
                                     id = p.account.id, edited = row.edited](Event&) {
                         // The session is looked up at the click; with nobody logged in the click
                         // does nothing and the row keeps its edits.
                         const auto s = session.peek();
                         if (!s) return;
                         // Marked before the task starts, so that the outcome written later is not
                         // overwritten by Saving.
                         update(repost_change::mark_saving());
                         self.spawn(save_repost_row(services, *s, id, edited, update));
                       }));

  // Switching auto-repost off hides the delays and rules but leaves their values in the edited
  // settings, so they are back when it is switched on again.
  return el("div").cls("repost-row").children(
      row_head(p.account, row.edited.enabled, update),
      row.edited.enabled ? delay_block(row, other_accounts(p.accounts, p.account.id), update) : El(),
      std::move(actions_el), status_line(row.status));
}

}  // namespace tv
