// Backend replies of workspace sync: rows, upload and download addresses,
// upsert stamps, the account's workspaces.
// Whatever they hold, every relpath that comes out stays inside a folder.
#include "app/sync/cloud_api.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/relpaths.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto rows = tv::parse_rows_reply(text); rows.ok())
    for (const auto& r : *rows) tv::fuzz::require(tv::is_safe_relpath(r.relpath), "row relpath safe");
  if (auto gets = tv::parse_presign_get_reply(text); gets.ok())
    for (const auto& g : *gets)
      tv::fuzz::require(tv::is_safe_relpath(g.relpath), "download relpath safe");
  if (auto puts = tv::parse_presign_reply(text); puts.ok()) {
    for (const auto& u : *puts) {
      tv::fuzz::require(tv::is_safe_relpath(u.relpath), "upload relpath safe");
      for (const auto& [name, value] : u.headers)
        tv::fuzz::require(name.find_first_of(":\r\n ") == std::string::npos, "header name clean");
    }
  }
  for (const auto& [relpath, stamp] : tv::parse_upsert_reply(text))
    tv::fuzz::require(tv::is_safe_relpath(relpath), "stamped relpath safe");
  (void)tv::parse_workspaces_reply(text);
  return 0;
}
