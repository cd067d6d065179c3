/*
 * Uploads one file by running curl as a child process and turns the outcome into a status. A
 * failed launch, a failed run and a refusing HTTP status are checked in that order, each with its
 * own text from the caller.
 */
#include "app/social/media_put.h"

#include <fmt/format.h>

#include "app/backend/curl_command.h"
#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {

base::Status put_media_file(const std::filesystem::path& file, std::string_view content_type,
                            const MediaUploadAddress& to, const MediaPutTexts& texts) {
  // An absolute path: curl would read "-" as its standard input.
  CurlRequest request;
  // The response body is discarded and `-w` prints the status code, so standard output holds just
  // the number parsed below.
  request.options = {"-sS", "-o", "/dev/null", "-w", "%{http_code}",
                     "--proto", "=http,https", "--proto-redir", "=http,https",
                     "--upload-file", std::filesystem::absolute(file).string()};
  request.headers = signed_put_header_lines(to.headers, content_type);
  request.url = to.url;
  auto command = build_curl_command(request);
  if (!command) return command.error();

  base::RunOptions run;
  run.argv = command->argv;
  run.stdin_data = command->config;
  auto done = base::run(run);
  if (!done) {
    // Zero means the failure carries no system error number, so the original error is wrapped
    // instead.
    const int err = done.error().os_error();
    return err ? base::Error::from_errno(texts.launch_failed, err)
               : base::Error(texts.launch_failed, done.error());
  }
  if (!done->success()) {
    const std::string err = base::text::lossy_utf8(done->err);
    if (is_offline_error(err)) {
      mark_offline();
      return base::Error(std::string(kOfflineMessage));
    }
    return base::Error(texts.failed_prefix + std::string(base::text::trim(err)));
  }
  mark_online();
  const std::uint16_t code = parse_status_text(done->out);
  // The format string arrives at run time, so its placeholder is not checked at compile time.
  if (code < 200 || code > 299) return base::Error(fmt::format(fmt::runtime(texts.refused), code));
  return base::ok_status();
}

}  // namespace tv
