// Backend replies of publishing: X and Zernio accounts, upload addresses,
// posts, drafts, repost settings and error details. Whatever they hold, a
// detail is cut between characters, never inside one.
#include "app/social/drafts.h"
#include "app/social/repost_settings.h"
#include "app/social/x_client.h"
#include "app/social/zernio_client.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  (void)tv::parse_x_accounts_reply(text);
  (void)tv::parse_x_post_reply(text);
  (void)tv::parse_x_upload_reply(text);
  (void)tv::parse_zernio_accounts_reply(text);
  (void)tv::parse_zernio_upload_reply(text);
  (void)tv::parse_zernio_publish_reply(text);
  (void)tv::parse_saved_draft_reply(text);
  (void)tv::parse_repost_settings_reply(text);
  if (auto drafts = tv::parse_drafts_reply(text); drafts.ok())
    tv::fuzz::require_round_trip(*drafts, base::json::read_record<std::vector<tv::Draft>>,
                                 "drafts from a reply read back from the cache");
  const std::string detail = tv::api_error_detail(text);
  if (base::text::is_valid_utf8(text))
    tv::fuzz::require(base::text::is_valid_utf8(detail), "detail cut between characters");
  return 0;
}
