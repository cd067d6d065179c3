#pragma once
// What every social REST call shares: the workspace query, reading a 200
// reply strictly under the call's parse context, and the session-expired text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

inline constexpr std::string_view kSessionExpired = "Your session expired — log in again.";

// The endpoint followed by "?workspace_uuid=" and the current workspace id,
// encoded as a query component.
std::string workspace_query_url(std::string_view path);

// The text after the last "." of the file's own name, as it is (empty when
// the name ends in the dot); nothing when the name is not a normal one, the
// dot starts it (".hidden") or the text is not UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& file);

// One authorised call whose statuses other than 200 each say one sentence:
// the session's for 401, else `failure` with "{}" standing for the status.
// The result is the body of the 200 reply; an error of the request wrapper
// comes back unchanged.
base::Result<std::string> call_for_200(std::string_view method, const std::string& url,
                                       const Session& session,
                                       std::optional<std::string_view> body,
                                       std::string_view failure);

// A 200 reply read as `T`: white space around the value only, no key twice,
// required keys present. Failure: `context` with the reader's message as cause.
template <class T>
base::Result<T> read_reply(std::string_view body, std::string_view context) {
  auto read = base::json::read_record<T>(body);
  if (!read) return base::Error(std::string(context), read.error());
  return std::move(*read);
}

}  // namespace tv
