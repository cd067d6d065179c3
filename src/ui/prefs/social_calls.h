#pragma once
// The Social tab's own backend calls and the address of the browser's
// connect page. The calls block: run them on the blocking pool.

#include <string>
#include <string_view>

#include "app/session.h"
#include "base/error.h"

namespace tv {

// POST "/api/x/disconnect" {"id"} and "/api/zernio/disconnect"
// {"account_id"}; any status but 200 is "disconnect failed (HTTP {})".
base::Status disconnect_x_account(const Session& session, std::string_view id);
base::Status disconnect_zernio_account(const Session& session, std::string_view id);

// "{base}/connect?platform=P&wt=T&workspace_uuid=W", every query value
// percent-encoded (only A-Z a-z 0-9 - _ . ~ kept).
std::string connect_url(std::string_view base, std::string_view platform, std::string_view web_token,
                        std::string_view workspace_id);
// The same address for the log: the token replaced by its length, so a
// bearer credential never reaches standard error.
std::string connect_url_for_log(std::string_view base, std::string_view platform, std::string_view web_token,
                                std::string_view workspace_id);

// The badge of a publishing-service platform ("tiktok" gives 🎵); exact,
// case-sensitive match, 🌐 for any other.
const char* platform_badge(std::string_view platform);

}  // namespace tv
