/*
 * Turns plain values into the ffmpeg arguments of the cut. cut_arguments leads: scene segments
 * become centre points in output time, the points become a crop filter, and the crop opens the
 * picture chain that scales and adds the outro's tail. The sound filters are built beside it from
 * the volume, the outro and the kept spans. A single kept span is cut by seeking in the input,
 * several by a graph that trims and joins them, and both forms must hand the filters a time that
 * starts at 0.
 */
#include "render/cut_plan.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "render/x264_output.h"

namespace tv::render {

namespace {

// cut_arguments also passes the rate as the text "30" after -r, so the two have to change
// together.
constexpr int kFps = 30;

// Halves away from zero, as the crop sizes are specified.
std::int64_t round_f32(float v) {
  return static_cast<std::int64_t>(std::round(v));
}

// Used for the log only. The backslash that crop_filter puts before a comma therefore shows up
// doubled there.
std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string centres_debug(const SceneCentres& centres) {
  std::string out = "{";
  bool first = true;
  for (const auto& [idx, xy] : centres) {
    if (!first) out += ", ";
    first = false;
    out += fmt::format("{}: [{}, {}]", idx, base::json::format_f32(xy.first),
                       base::json::format_f32(xy.second));
  }
  return out + "}";
}

}  // namespace

std::string ms_to_secs_text(std::int64_t ms) {
  return fmt::format("{:.3f}", static_cast<double>(ms) / 1000.0);
}

// Needs kept sorted by start and free of overlaps, since the walk stops at the first span that
// starts at or after source_ms. A time in a gap lands on the seam: with spans 1000–3000 and
// 5000–6000, 4000 gives 2000, and 5500 gives 2000 + 500 = 2500.
std::int64_t output_time_ms(const std::vector<KeptSegment>& kept, std::int64_t source_ms) {
  std::int64_t sum = 0;
  for (const auto& span : kept) {
    if (span.start_ms >= source_ms) break;
    if (span.end_ms <= source_ms) {
      sum += span.end_ms - span.start_ms;
    } else {
      sum += source_ms - span.start_ms;
      break;
    }
  }
  return sum;
}

std::vector<CentrePoint> centre_points(const std::vector<SceneSegment>& scenes,
                                       const std::vector<KeptSegment>& kept,
                                       const SceneCentres& centres) {
  if (scenes.empty()) return {{0.0, 0.5f}};
  const std::int64_t lo = scenes.front().start_ms;
  // Scene ends are exclusive, so the last covered millisecond is end - 1. The max keeps hi from
  // falling below lo, which std::clamp requires.
  const std::int64_t hi = std::max(scenes.back().end_ms - 1, lo);
  std::vector<CentrePoint> points;
  for (const auto& seg : scenes) {
    CentrePoint p;
    p.t_secs = static_cast<double>(output_time_ms(kept, seg.start_ms)) / 1000.0;
    const std::int64_t at = std::clamp(seg.start_ms, lo, hi);
    // The first segment that covers this start decides the centre. An empty segment covers no
    // time, not even its own start, so it takes the centre of the one that does; if none does, the
    // first scene stands in.
    const SceneSegment* decider = &scenes.front();
    for (const auto& s : scenes) {
      if (s.start_ms <= at && at < s.end_ms) {
        decider = &s;
        break;
      }
    }
    float cx = 0.5f;
    // An override beats a detected face, and only its x is used. With neither, the window stays in
    // the middle.
    if (auto it = centres.find(decider->scene_idx); it != centres.end())
      cx = it->second.first;
    else if (decider->has_face)
      cx = decider->face_cx;
    // NaN would pass through std::clamp unchanged and reach the conversion to an integer in
    // crop_filter, so it is replaced first.
    p.cx = std::isnan(cx) ? 0.5f : std::clamp(cx, 0.0f, 1.0f);
    points.push_back(p);
  }
  return points;
}

base::Result<std::optional<std::string>> crop_filter(std::uint32_t sw, std::uint32_t sh,
                                                     FrameSize out,
                                                     const std::vector<CentrePoint>& points) {
  // The crop window is at least 2 px wide and high; a smaller source has no
  // room for it (and a zero side has no aspect at all).
  if (sw < 2 || sh < 2)
    return base::make_error("source video is too small to crop ({}x{}): each side needs 2 pixels",
                            sw, sh);
  const float src_aspect = static_cast<float>(sw) / static_cast<float>(sh);
  const float out_aspect = static_cast<float>(out.width) / static_cast<float>(out.height);
  if (std::fabs(src_aspect - out_aspect) < 0.01f) return std::optional<std::string>();

  // A source wider than the output keeps its full height, and only the x of the window moves. For
  // 1920 × 1080 into 1080 × 1920 the width is 0.5625 × 1080 = 607.5, rounded to 608.
  if (src_aspect > out_aspect) {
    const std::int64_t cw =
        std::clamp<std::int64_t>(round_f32(out_aspect * static_cast<float>(sh)), 2, sw);
    std::string expr;
    std::int64_t prev = 0;
    // The expression starts with the first x, so points must hold at least one entry;
    // centre_points sees to that.
    for (std::size_t k = 0; k < points.size(); ++k) {
      // The clamp keeps the window inside the frame. With a width of 608 in 1920, cx 0.5 gives 960
      // - 304 = 656, while cx 0.9 would give 1424 and is held at 1312.
      const std::int64_t x = std::clamp<std::int64_t>(
          round_f32(points[k].cx * static_cast<float>(sw) - static_cast<float>(cw) * 0.5f), 0,
          sw - cw);
      if (k == 0) {
        expr = fmt::format("{}", x);
      } else if (x != prev) {
        // Each change adds a step that counts from its time on, so the sum is the current x: 656,
        // then 1312 from 4 s, gives "656+gte(t\,3.983)*656". The step comes 1/60 s early, half a
        // frame at 30 fps, so a frame stamped just before the scene start already gets the new
        // position. The comma is escaped because a bare one would end the filter.
        const double at = std::max(points[k].t_secs - 1.0 / 60.0, 0.0);
        const std::int64_t diff = x - prev;
        expr += diff > 0 ? fmt::format("+gte(t\\,{:.3f})*{}", at, diff)
                         : fmt::format("+gte(t\\,{:.3f})*({})", at, diff);
      }
      prev = x;
    }
    return std::optional<std::string>(fmt::format("crop={}:{}:{}:0", cw, sh, expr));
  }

  // A source taller than the output keeps its full width and is cropped around the middle; the
  // centre points play no part. 1440 × 1080 into 16:9 gives a height of 810 and a y of 135.
  const std::int64_t ch =
      std::clamp<std::int64_t>(round_f32(static_cast<float>(sw) / out_aspect), 2, sh);
  const std::int64_t y = (static_cast<std::int64_t>(sh) - ch) / 2;
  return std::optional<std::string>(fmt::format("crop={}:{}:0:{}", sw, ch, y));
}

std::string video_chain(const std::optional<std::string>& crop, FrameSize out,
                        std::int64_t outro_ms) {
  std::string chain = crop
                          ? fmt::format("{},scale={}:{},fps={}", *crop, out.width, out.height, kFps)
                          : fmt::format("scale={}:{},fps={}", out.width, out.height, kFps);
  // The tail comes after scale and fps, so the black frames are made at the output's size and
  // rate.
  if (outro_ms >= 1)
    chain = fmt::format("{},tpad=stop_mode=add:stop_duration={}:color=black", chain,
                        ms_to_secs_text(outro_ms));
  return chain;
}

std::int64_t kept_length_ms(const std::vector<KeptSegment>& kept) {
  std::int64_t sum = 0;
  // A span that ends before it starts counts as 0 instead of shortening the others.
  for (const auto& span : kept) sum += std::max<std::int64_t>(0, span.end_ms - span.start_ms);
  return sum < 2 ? 1 : sum;
}

// An empty result means the sound needs no filter; both users test for it, since an empty filter
// text is not valid.
std::vector<std::string> audio_filters(double volume, std::int64_t outro_ms,
                                       const std::vector<KeptSegment>& kept) {
  std::vector<std::string> filters;
  const float v = static_cast<float>(volume);
  if (std::fabs(v - 1.0f) > 0.001f) filters.push_back(fmt::format("volume={:.2f}", v));
  if (outro_ms >= 1) {
    // The fade ends where the kept sound ends, and the silence is added after it. 10 s kept fades
    // from 9.4 s for 0.6 s; 0.4 s kept fades over its whole length.
    const double k = static_cast<double>(kept_length_ms(kept)) / 1000.0;
    const double d = std::min(k, 0.6);
    const double st = std::max(k - d, 0.0);
    filters.push_back(fmt::format("afade=t=out:st={:.3f}:d={:.3f}", st, d));
    filters.push_back(fmt::format("apad=pad_dur={}", ms_to_secs_text(outro_ms)));
  }
  return filters;
}

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string span_secs(std::int64_t ms) {
  return ms_to_secs_text(std::max<std::int64_t>(ms, 0));
}

}  // namespace

std::string multi_span_graph(const std::vector<KeptSegment>& kept, const std::string& chain,
                             const std::vector<std::string>& audio, bool has_audio) {
  std::string g;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto s = span_secs(kept[i].start_ms);
    const auto e = span_secs(kept[i].end_ms);
    // trim leaves the source's timestamps on the frames. Restarting them at 0 lets concat put the
    // spans end to end without the gaps between them.
    g += fmt::format("[0:v]trim=start={}:end={},setpts=PTS-STARTPTS[v{}];", s, e, i);
    if (has_audio)
      g += fmt::format("[0:a]atrim=start={}:end={},asetpts=PTS-STARTPTS[a{}];", s, e, i);
  }
  // concat reads its inputs span by span, so the labels must alternate as [v0][a0][v1][a1] and not
  // list all pictures first.
  for (std::size_t i = 0; i < kept.size(); ++i)
    g += has_audio ? fmt::format("[v{}][a{}]", i, i) : fmt::format("[v{}]", i);
  if (has_audio) {
    g += fmt::format("concat=n={}:v=1:a=1[catv][acat];", kept.size());
    // cut_arguments maps [outa] whenever there is sound, so the label must exist even when no
    // filter applies; anull passes the sound through.
    g += audio.empty() ? std::string("[acat]anull[outa];")
                       : fmt::format("[acat]{}[outa];", join(audio, ","));
  } else {
    g += fmt::format("concat=n={}:v=1:a=0[catv];", kept.size());
  }
  // The chain follows concat because the crop's step times are output times, as output_time_ms
  // computes them.
  g += fmt::format("[catv]{}[outv]", chain);
  return g;
}

// Never destroyed: renders run on threads of their own and may still build
// their arguments while the process exits.
const std::vector<std::string>& common_encoding_arguments() {
  static const auto* args = new std::vector<std::string>(
      x264_output_arguments({.preset = "fast", .threads = 4, .copy_audio = false}));
  return *args;
}

base::Result<std::vector<std::string>> cut_arguments(const CutInputs& in) {
  const auto points = centre_points(in.scenes, in.kept, in.centres);
  base::diag("cut/centering", "src={}x{} out={}x{} n_scenes={} overrides={}", in.source_width,
             in.source_height, in.out.width, in.out.height, in.scenes.size(),
             centres_debug(in.centres));
  for (std::size_t i = 0; i < points.size(); ++i)
    base::diag("cut/centering", "  scene[{}] t={:.3f}s cx={:.3f}", i, points[i].t_secs,
               points[i].cx);

  auto crop = crop_filter(in.source_width, in.source_height, in.out, points);
  if (!crop.ok()) return crop.error();
  base::diag("cut/centering", "crop_filter={}",
             *crop ? fmt::format("Some({})", debug_quoted(**crop)) : std::string("None"));

  const std::string chain = video_chain(*crop, in.out, in.outro_ms);
  const auto audio = audio_filters(in.volume, in.outro_ms, in.kept);

  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
  const auto& enc = common_encoding_arguments();
  // Placed before -i, -ss and -t limit the input: the filters see time from 0, and the outro's
  // tail is added beyond the limit. As an output option, -t would cut that tail off.
  if (in.kept.size() == 1) {
    const auto& span = in.kept.front();
    // Same floor as kept_length_ms: under 2 ms becomes 1, so the length passed to -t is never zero
    // or negative.
    const std::int64_t d = span.end_ms - span.start_ms < 2 ? 1 : span.end_ms - span.start_ms;
    args.insert(args.end(), {"-ss", ms_to_secs_text(span.start_ms), "-t", ms_to_secs_text(d)});
    // The question mark makes the sound stream optional, so this form needs no separate mapping
    // for a silent source.
    args.insert(args.end(), {"-i", in.source, "-vf", chain, "-r", "30", "-map", "0:v:0", "-map",
                             "0:a:0?", "-map_chapters", "-1", "-map_metadata", "-1"});
    args.insert(args.end(), enc.begin(), enc.end());
    if (!audio.empty() && in.has_audio) {
      args.push_back("-af");
      args.push_back(join(audio, ","));
    }
  } else {
    args.insert(args.end(),
                {"-i", in.source, "-filter_complex",
                 multi_span_graph(in.kept, chain, audio, in.has_audio), "-map", "[outv]"});
    if (in.has_audio) args.insert(args.end(), {"-map", "[outa]"});
    args.insert(args.end(), {"-map_chapters", "-1", "-map_metadata", "-1", "-r", "30"});
    args.insert(args.end(), enc.begin(), enc.end());
  }
  // ffmpeg applies output options to the file named after them, so the path has to come last.
  args.push_back(in.base_path);
  return args;
}

}  // namespace tv::render
