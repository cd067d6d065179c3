// What reaches the composer from the user: text typed or pasted into the
// Quote field, and files pasted into the page (their type and bytes).
#include "fuzz/support/fuzz_support.h"
#include "ui/social/composer/composer_text.h"
#include "ui/social/composer/pasted_images.h"

namespace {

void quote(std::string_view text) {
  if (const auto id = tv::tweet_id_from_quote(text)) {
    tv::fuzz::require(!id->empty(), "an id has a digit");
    for (char c : *id) tv::fuzz::require(c >= '0' && c <= '9', "an id is ASCII digits only");
    tv::fuzz::require(text.find(*id) != std::string::npos, "an id comes from the input");
  }
}

// The first line is the pasted file's type, the rest its bytes.
void pasted(std::string_view text) {
  const auto nl = text.find('\n');
  tv::rx::EventFile file;
  file.type = std::string(text.substr(0, nl));
  if (nl != std::string_view::npos) file.bytes = std::string(text.substr(nl + 1));
  const auto check = tv::check_pasted_file(file);
  if (const auto* image = std::get_if<tv::PasteImage>(&check)) {
    const std::string& e = image->extension;
    tv::fuzz::require(e == "png" || e == "jpg" || e == "gif" || e == "webp" || e == "heic",
                      "the extension comes from the table");
  }
  if (!file.type.starts_with("image/"))
    tv::fuzz::require(std::holds_alternative<tv::PasteSkipped>(check), "only images are attached");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  const bool paste = in.take_u64(1) & 1;
  if (paste)
    pasted(in.rest());
  else
    quote(in.rest());
  return 0;
}
