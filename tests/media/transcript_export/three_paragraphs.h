#pragma once

namespace tv {

// The transcript behind the export golden files, as transcription stores it.
inline constexpr const char* kThreeParagraphsJson = R"({
  "words": [
    {"s": 0, "e": 300, "w": "Hello"}, {"s": 300, "e": 500, "w": "&"},
    {"s": 500, "e": 900, "w": "welcome"}, {"s": 900, "e": 1000, "w": "to"},
    {"s": 1000, "e": 1200, "w": "the"}, {"s": 1200, "e": 4200, "w": "<show>."},
    {"s": 65000, "e": 65500, "w": "We"}, {"s": 65500, "e": 66000, "w": "talk"},
    {"s": 66000, "e": 67000, "w": "about"}, {"s": 67000, "e": 70500, "w": "beans."},
    {"s": 2000000, "e": 2000100, "w": "stray"},
    {"s": 3723004, "e": 3724000, "w": "Thanks,"}, {"s": 3724000, "e": 3725000, "w": "Ana."}
  ],
  "paragraphs": [
    {"speaker": "A", "start": 0, "end": 5000, "text": "ignored"},
    {"speaker": "A", "start": 60000, "end": 71000},
    {"speaker": "C", "start": 71000, "end": 72000},
    {"speaker": "B", "start": 3723000, "end": 3726000}
  ]
})";

}  // namespace tv
