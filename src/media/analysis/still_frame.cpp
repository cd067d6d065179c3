/*
 * Runs one ffmpeg child per still and lets its output reach the final name only after checking it.
 * run_still_ffmpeg writes to a temporary beside the target, and accept_still compares the file's
 * first bytes with the kind the target's name promises before renaming. On failure the temporary
 * is removed and the last line of stderr becomes the reason.
 */
#include "media/analysis/still_frame.h"

#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/encoding.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::string last_line(std::string_view text) {
  // Trimmed first, or a closing newline would make the last line empty: "a\nb\n" gives "b".
  text = base::text::trim(text);
  const auto nl = text.rfind('\n');
  if (nl != std::string_view::npos) text.remove_prefix(nl + 1);
  return base::text::lossy_utf8(base::text::trim(text));
}

}  // namespace

fs::path still_temp_path(const fs::path& out) {
  const std::string tag = base::uuid_v4().substr(0, 8);
  // For "cover.webp" and the tag 1a2b3c4d this is ".cover.1a2b3c4d.tmp.webp". The random tag keeps
  // runs for the same target apart, and the shared folder keeps the later rename on one file
  // system.
  fs::path name = "." + out.stem().string() + "." + tag + ".tmp" + out.extension().string();
  return out.has_parent_path() ? out.parent_path() / name : name;
}

bool accept_still(const fs::path& temp, const fs::path& out) {
  std::error_code ec;
  // An unrecognised file gives an empty optional, which equals no kind and so is refused.
  if (sniff_still_image(temp) == still_kind_for(out)) {
    fs::rename(temp, out, ec);
    if (!ec) return true;
  }
  // Also reached when the rename failed, so a false result doesn't leave the temporary to the
  // caller.
  fs::remove(temp, ec);
  return false;
}

std::string seek_text(double secs) {
  // "Not greater than 0" also catches not-a-number.
  if (!(secs > 0)) secs = 0;
  return fmt::format("{:.6f}", secs);
}

std::optional<StillImageKind> sniff_still_image(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  // A file that is missing or too short just gives a small count, and the tests below then fail
  // without reading unset bytes.
  const auto got = in.gcount();
  // The casts matter where char is signed, since byte FF would otherwise compare as -1.
  if (got >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
      static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF)
    return StillImageKind::Jpeg;
  if (got == 12 && std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "WEBP")
    return StillImageKind::Webp;
  return std::nullopt;
}

StillImageKind still_kind_for(const fs::path& file) {
  const std::string ext = base::text::to_lower(file.extension().string());
  return ext == ".jpg" || ext == ".jpeg" ? StillImageKind::Jpeg : StillImageKind::Webp;
}

base::Result<bool> run_still_ffmpeg(const std::vector<std::string>& args, const fs::path& out,
                                    std::string* why) {
  const fs::path temp = still_temp_path(out);
  base::RunOptions run;
  run.argv.push_back(resolve_tool(kFfmpegEnv, "ffmpeg").string());
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  // ffmpeg takes the output name last, after the options that apply to it.
  run.argv.push_back(temp.string());
  run.capture_stdout = false;
  run.priority = base::WorkPriority::background;
  auto result = base::run(run);
  if (!result.ok()) return result.error();

  if (result->success() && accept_still(temp, out)) return true;
  std::error_code ec;
  // Needed when ffmpeg failed, as accept_still was then not called. After a refused picture it
  // finds nothing left to remove.
  fs::remove(temp, ec);
  if (why) {
    *why = last_line(result->err);
    if (why->empty()) *why = result->success() ? "no picture written" : result->status_text();
  }
  return false;
}

base::Status make_parent_dir(const fs::path& file) {
  // create_directories would report an error for an empty path.
  if (!file.has_parent_path()) return base::ok_status();
  const fs::path dir = file.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return base::ok_status();
}

}  // namespace tv
