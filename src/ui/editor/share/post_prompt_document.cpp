/*
 * Carries the default caption prompt inside the program as one document and hands out the part
 * meant for the model. The notes at its top are removed through strip_prompt_header on first use,
 * and the result is kept for later calls.
 */
#include "ui/editor/share/post_prompt_document.h"

#include <string_view>

#include "app/backend/chat.h"

namespace tv::share {

namespace {

// The three dashes on a line of their own divide the maintainers' notes from the prompt. The later
// dashes stand inside a bullet and belong to the prompt. The raw literal ends at the first closing
// parenthesis directly followed by a double quote, so the text must not contain that pair.
constexpr std::string_view kPostPromptDocument = R"(# Share-post text from a clip transcript

This is the system prompt of the Download & Share step's text generator. The
user message sent with it is the clip's full transcript (the word range joined
by `full_transcript_for_clip`), and both go through `chat_simple`.

The user's custom version (`post_prompt`) replaces this prompt whole; this one
is used only when that is none. It asks for a caption followed by the full
verbatim transcript, which makes a ready-to-paste video description.

Do not add contradictory instructions (such as asking for the caption alone
while the transcript is wanted too).

---

You write the description text for a short-form video clip, based on the clip's transcript.

Produce TWO parts, in this exact order:

PART 1 — Caption
- 1 to 3 short sentences. Hook the reader on the first line.
- Plain, conversational wording in the same language as the transcript (detect from the text — do not translate to English). No corporate filler, no clichés ("game-changer", "dive in", "unlock", or equivalent in the target language).
- Capture the single most interesting idea — don't summarise everything.
- Then 2–4 relevant lowercase-or-camelCase hashtags on their own line.

PART 2 — Transcript
- A line containing only `---`
- Then the full transcript, reproduced verbatim — every word exactly as given, nothing added, removed, summarised, or paraphrased.

Output only those two parts. No "Caption:" / "Transcript:" labels, no quotes around anything, no markdown headings, no commentary. Never invent facts that aren't in the transcript.
)";

}  // namespace

const std::string& default_post_prompt() {
  // Initialised once, even with concurrent first calls, and the returned reference stays valid
  // until the program's static objects are destroyed.
  static const std::string prompt = strip_prompt_header(kPostPromptDocument);
  return prompt;
}

}  // namespace tv::share
