// A language-model chat reply: the reply document, then the text the caller
// takes from it (think blocks dropped, a fenced JSON answer unwrapped).
#include "app/backend/chat.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  auto reply = base::json::read_record<tv::ChatResponse>(text);
  if (reply.ok()) {
    for (const auto& choice : reply->choices) {
      (void)tv::strip_think_block(choice.message.content);
      const std::string unfenced = tv::unfence_structured_content(choice.message.content);
      (void)base::json::parse(unfenced);
    }
  }
  // Plain text answers go through the same cleaning.
  (void)tv::strip_think_block(text);
  (void)tv::unfence_structured_content(text);
  return 0;
}
