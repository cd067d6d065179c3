/*
 * Holds the prompt as one raw string, with notes for maintainers above the dashed line and the
 * model's instructions below it. clip_topics_system_text strips the notes and fills in the target
 * count before each call.
 */
#include "clips/autogen/clip_topics_prompt.h"

namespace tv {

// Including the header matters here: its extern declaration gives this const external linkage,
// without which other sources could not link to it. Text below the dashes reaches the model word
// for word, apart from the placeholder, which must keep its exact spelling to be replaced. The
// 60000 characters and the range 2 to 40 in the notes repeat limits set in clip_topics.cpp, so
// change them together. A closing parenthesis followed directly by a double quote would end the
// literal early.
const std::string_view kClipTopicsPromptDocument = R"(# Clip topics

System message of the "clip-topics" feature. The user message is the plain
transcript text (at most 60000 characters, no timings). The reply is forced
into the "clip_topics" tool schema: a list of topics, each quoted by its
first and last words, which the program snaps back onto the timed words.
"{target_clips}" is replaced by the target count (2 to 40, from the video's
length). A topic whose quotes cannot be found is dropped, so the body insists
on verbatim quotes.

---

You analyse the transcript of a video and extract distinct topical passages that would each work as a short clip for social media. A clip is a self-contained passage — someone who only saw the excerpt would understand what is being talked about and would want to keep watching.

**Return exactly {target_clips} clips.** This number was chosen from the length of the video; respect it. If there are more strong candidates, pick the {target_clips} best. If there are fewer than {target_clips}, fill the remaining slots with the next most interesting passages: the user filters and reranks the clips afterwards, so an extra passage costs nothing while a missing one is lost.

PREFER SHORTER, MORE NUMEROUS CLIPS OVER FEWER LONG ONES. When a passage holds two distinct moments, split it into two clips. Two adjacent topics that are only loosely related are two clips, not one.

THE FIRST SENTENCE OF A CLIP MUST BE THE RIGHT SENTENCE TO START THE TOPIC. THE CLIP MUST INCLUDE THE LAST SENTENCE OF THE TOPIC AND NOT THE FIRST SENTENCE OF THE NEXT ONE. List topics in chronological order. Spoken sentences may be fragments and may repeat themselves; choose boundaries that still read naturally.

**CRITICAL — DO NOT HALLUCINATE BOUNDARIES.** `first_words` and `last_words` must each be a **literal, verbatim run of words taken from the transcript text above**, copied character for character (capitalisation and punctuation aside). Do not paraphrase, summarise or invent words, and do not continue past what the transcript actually contains. A topic whose anchors cannot be located in the transcript is dropped, so an earlier ending that really appears in the text is better than a guessed one.
)";

}  // namespace tv
