#pragma once
// The few XML documents the S3 engine exchanges with its gateway: a page of
// ListObjectsV2, a DeleteObjects request and its result, an error's code.
// The gateway's replies are read as untrusted text: a malformed one gives
// nothing, never a crash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "objects/object_store.h"

namespace localbackend::s3xml {

// Text with the five XML entities (and character references) decoded.
std::string decode_text(std::string_view raw);
std::string escape(std::string_view text);

// The raw contents of each <tag>…</tag> of `xml` in order (not nested in
// one another; S3's documents never nest a tag in itself).
std::vector<std::string_view> elements(std::string_view xml, std::string_view tag);

struct ListPage {
  std::vector<ListedObject> objects;
  // Empty on the last page.
  std::string next_token;
};

// A ListObjectsV2 reply asked with encoding-type=url (keys percent-encoded,
// so that any byte of a key survives XML).
std::optional<ListPage> parse_list_page(std::string_view xml);

// The body of a DeleteObjects call for up to 1,000 keys, each result listed.
std::string delete_request(const std::vector<std::string>& keys);
// How many keys a DeleteObjects reply names as deleted, and the first
// error's code when one failed.
struct DeleteResult {
  std::size_t deleted = 0;
  std::string first_error;
};
std::optional<DeleteResult> parse_delete_result(std::string_view xml);

// The <Code> of an S3 error reply; empty when there is none.
std::string error_code(std::string_view xml);

}  // namespace localbackend::s3xml
