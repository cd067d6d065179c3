#pragma once
// What a signed upload address asks of the PUT that uses it. A backend reply
// hands out, beside the address, the headers its signature covers (an
// optional `headers` object of names and values); an S3 engine refuses a PUT
// that lacks one of them or changes it, so the PUT carries them exactly as
// given. Workspace sync, transcription audio and post media read them alike.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

using SignedPutHeaders = std::map<std::string, std::string>;

// Leaves out what a PUT may not carry as given: Content-Length and
// Transfer-Encoding (the transfer sets those itself) and names that are not
// HTTP tokens.
void keep_sendable(SignedPutHeaders& headers);

// The `headers` member of a reply, sendable ones only: none when it has
// none; an error when it is not an object of strings.
base::Result<SignedPutHeaders> handed_out_headers(const base::json::Json& reply);

// The PUT's "Name: value" lines: the handed-out headers, and the content
// type the caller sends unless they name one themselves (then theirs, once).
std::vector<std::string> signed_put_header_lines(const SignedPutHeaders& headers,
                                                 std::string_view content_type = {});

}  // namespace tv
