/*
 * Registers both receivers whatever `enabled` says and tests it inside each handler, so a message
 * that comes while it is false changes no cell.
 */
#include "ui/root/automation_triggers.h"

#include "reactive/reactive.h"

namespace tv {

void use_automation_triggers(rx::Cx& cx, const RootCells& c, bool enabled) {
  cx.on_message(kAutomationOpenImport, [open = c.import_dialog_open, enabled](const base::json::Json&) {
    if (enabled) open.set(true);
  });
  cx.on_message(kAutomationOpenRepostSettings,
                [open = c.repost_settings_open, enabled](const base::json::Json&) {
                  if (enabled) open.set(true);
                });
}

}  // namespace tv
