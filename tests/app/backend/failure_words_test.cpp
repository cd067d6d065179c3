#include "app/backend/failure_words.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// What an import row shows for the errors the calls of an import give: the
// reason in words, never the bare status code or curl's text.
TEST(FailureInWords, TheReasonOfEachKindOfFailedCall) {
  struct Case {
    const char* name;
    base::Error error;
    const char* shown;
  } cases[] = {
      {"the backend's words about the model server",
       base::Error(R"(chat request returned HTTP 502: the model server did not answer: the connection was refused)"),
       "the model server did not answer: the connection was refused"},
      {"an error object's message",
       base::Error(R"(transcribe start returned HTTP 400: {"error":{"message":"unknown audio_url"}})"),
       "unknown audio_url"},
      {"a gateway's page: the status in words",
       base::Error("transcribe start returned HTTP 502: <html><body>Bad Gateway</body></html>"),
       "the server did not answer"},
      {"no body at all", base::Error("sign-upload returned HTTP 503: "), "the server did not answer"},
      {"a refused session", base::Error("sign-upload returned HTTP 401: {}"),
       "your session expired \u2014 log in again"},
      {"an object store's refusal by its code",
       base::Error("wasabi PUT returned HTTP 403: <?xml version=\"1.0\"?><Error><Code>SignatureDoesNotMatch"
                   "</Code><Message>x</Message></Error>"),
       "the storage refused the upload (SignatureDoesNotMatch)"},
      {"the transcription service's own reason",
       base::Error("AssemblyAI transcription error: the speech server did not answer: timed out"),
       "the speech server did not answer: timed out"},
      {"no reply", base::Error("sign-upload curl failed: curl: (7) Failed to connect to 127.0.0.1 port 9"),
       "the backend could not be reached"},
      {"no reply from the chat route",
       base::Error("chat request failed: curl: (7) Failed to connect | body: "),
       "the backend could not be reached"},
      {"a long wait", base::Error("transcription timed out"), "the transcription took too long"},
      {"anything else keeps its chain", base::Error("read x", base::Error("No such file")),
       "read x: No such file"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_in_words(c.error), c.shown) << c.name;
}

TEST(FailureInWords, AnUnboundedReasonIsCutToALine) {
  const std::string shown =
      failure_in_words(base::Error("chat request returned HTTP 500: " + std::string(5000, 'x')));
  EXPECT_LE(shown.size(), 200u);
}

}  // namespace
}  // namespace tv
