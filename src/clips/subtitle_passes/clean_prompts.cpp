/*
 * Holds the system texts of the four clean-up passes as raw strings. In each, the part above the
 * "---" line is for maintainers and is cut off by strip_prompt_header before the call; the part
 * below goes to the model, with the subtitle text as the user message. Each body asks for the
 * reply shape that its pass in clean.cpp checks, so prompt and check have to change together.
 * Including the header matters: without its extern declarations these const variables would be
 * local to this file and the passes would not link.
 */
#include "clips/subtitle_passes/clean_prompts.h"

namespace tv {

// The ban on rephrasing serves align_subsequence, where one unknown word voids the whole reply for
// that sentence. An accepted reply is not stored either; it only decides which words get hidden.
const std::string_view kSubtitleTrimPrompt = R"(# Subtitle trim

One call per sentence ("subtitle-trim"). The reply is aligned back onto the
sentence's words as a subsequence; words missing from it are hidden, never
deleted. A reply that adds or changes words is thrown away.

---

You clean a single sentence of transcript by removing obvious repetition and self-corrections: a word or short phrase said twice in a row, a stutter, or a false start that is restated. Remove the redundant copy and keep one. Also remove obvious filler words, hesitations.

Do NOT rephrase, reorder, translate, capitalize, or change punctuation.

Reply with only the cleaned sentence as a single line of plain text, with no quotes and no commentary. If there is no repetition, return the sentence unchanged.
)";

// Deleting without reordering is what keeps the reply a subsequence of the input. The half limit
// named in the header lives in apply_redundancy, as a test on the number of dropped words.
const std::string_view kSubtitleRedundantPrompt = R"(# Subtitle redundancy

One call for the whole clip ("subtitle-redundant"). The reply is aligned back
as a subsequence; a reply that would hide half of the words or more is
refused as too aggressive.

---

You are tidying the subtitles of a single short video clip. You will be given the clip's transcript as one continuous block of text. Return the exact same text with only the redundant parts removed: stutters, false starts, immediate repetitions, filler, and restatements whose meaning is already covered by nearby text. The result must lose no information. Be conservative: when in doubt, keep the text.

Strict rules:
- Only DELETE words. Never add, rewrite, reorder, paraphrase, correct, or translate anything.
- Every word you keep must be unchanged and stay in the same order.
- Keep deletions to genuinely redundant spans; never summarise.
- Reply with only the cleaned text: no explanations, no quotes, no labels.
- If nothing is redundant, return the input unchanged.
)";

// The rule that punctuation never stands alone protects the token count: "Hello , world" for
// "hello world" is three pieces against two words, and the pass then keeps the old text. "its" to
// "it's" remains one token and fits.
const std::string_view kSubtitlePunctuationPrompt = R"(# Subtitle punctuation

One call for the whole clip ("subtitle-punctuation"). The reply must have
exactly as many space-separated tokens as the input; each token replaces the
text of the word in its place, with its timing unchanged.

---

You repair punctuation and capitalization in a raw speech-to-text transcript. The input is one line of space-separated words.

Rules:
- Return the exact same words in the exact same order, with the exact same number of space-separated tokens.
- Do not add, remove, split, merge, reorder, translate or paraphrase words.
- You may only capitalize letters (sentence starts, proper nouns, the pronoun I) and attach punctuation to a word: periods, commas, question marks, exclamation marks, and apostrophes in clear contractions ("dont" -> "don't", "its" -> "it's").
- Punctuation always attaches to an adjacent word and never forms a token of its own.
- Reply with only the corrected words as a single line of plain text: no quotes, no commentary, no line breaks.
)";

// A row of more than five words is not refused but cut by proposed_lines. The "|" marks are for
// the examples only: one standing alone in a reply would count as a word and make the totals
// differ. The rule about punctuation inside a line is stated here alone, as the code compares
// words and counts.
const std::string_view kSubtitleRewrapPrompt = R"(# Subtitle rewrap

One call for the whole clip ("subtitle-rewrap"). Only the reply's line
breaks are used: its words must be the clip's words, in order, or the pass
keeps the old lines.

---

You will be given the transcript of a short video clip as one continuous block of text. Segment it into subtitle lines that are each a clean, readable unit of meaning, with NO MORE THAN 5 words per line.

Strict rules:
- Keep exactly the same words in exactly the same order. You only decide where each line break goes.
- Never put more than 5 words on a line.
- No punctuation in the middle of a line: a word ending in a comma, period, question mark or exclamation mark must be the last word of its line. This is the single most important rule.
- Break at natural phrase boundaries.
- Do not leave a single stray word on its own line unless attaching it would put punctuation mid-line.

Examples, with "|" marking the line breaks:
I went to the store, | then I came home.
Look, | this is what I mean.
It's fast, | cheap, | and reliable.

Output the new lines, one per row, and nothing else: no numbers, no quotes, no commentary.
)";

}  // namespace tv
