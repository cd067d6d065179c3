#include "ui/social/composer/composer_preview.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/log.h"
#include "base/unicode.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

struct ComposerImgProps {
  std::string cls;
  PreviewAddress src;
  bool operator==(const ComposerImgProps&) const = default;
};

El ComposerImg(rx::Cx&, const ComposerImgProps& p) { return el("img").cls(p.cls).attr("src", p.src.str()); }

const XAccount* preview_account(const AccountsLoad& load, const std::set<std::string>& selected) {
  const auto* loaded = std::get_if<std::vector<XAccount>>(&load);
  if (!loaded) return nullptr;
  for (const XAccount& a : *loaded)
    if (selected.contains(a.id)) return &a;
  return nullptr;
}

El preview_images(const std::vector<ComposerImage>& images) {
  std::vector<El> cells;
  for (const ComposerImage& i : images)
    if (!i.preview.empty()) cells.push_back(composer_img("post-preview-img", i.preview));
  if (cells.empty()) return {};
  const std::size_t shown = std::min<std::size_t>(cells.size(), 4);
  return el("div").cls(fmt::format("post-preview-images n{}", shown)).children_list(std::move(cells));
}

El preview_video(const PreviewVideo& video) {
  if (!video.cover) return el("div").cls("post-preview-video").text("📹  " + video.file_name);
  El box = el("div").cls("post-preview-video-cover");
  // An upright picture is as tall as a wide one at most: narrower, not taller,
  // so the dialog's button stays in view.
  if (!video.aspect.empty())
    box.style(fmt::format("aspect-ratio: {0}; max-width: calc(20rem * {0});", video.aspect));
  return std::move(box).children(
      el("img").cls("post-preview-video-thumb").attr("src", *video.cover).attr("alt", video.file_name),
      el("div").cls("post-preview-play-badge").text("▶"));
}

}  // namespace

El composer_img(std::string cls, const PreviewAddress& src) {
  return rx::component(ComposerImg, ComposerImgProps{std::move(cls), src}, "ComposerImg");
}

bool is_web_address(std::string_view url) {
  auto starts = [url](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return starts("https://") || starts("http://");
}

El composer_preview(const AccountsLoad& x_accounts, const std::set<std::string>& selected,
                    const std::string& text, const std::vector<ComposerImage>& images,
                    const std::optional<PreviewVideo>& video) {
  const XAccount* account = preview_account(x_accounts, selected);
  El avatar = account && account->profile_image_url
                  ? el("img").cls("post-preview-avatar").attr("src", *account->profile_image_url)
                  : el("div").cls("post-preview-avatar");
  El name_row = el("div").cls("post-preview-namerow");
  name_row.child(el("span").cls("post-preview-name")
                     .text(account ? account->x_name.value_or(account->x_username) : "Your account"));
  if (account) name_row.child(el("span").cls("post-preview-handle").text("@" + account->x_username));
  El body_text = base::text::trim(text).empty()
                     ? el("div").cls("post-preview-text").children(
                           el("span").cls("post-preview-placeholder").text("Your post will appear here…"))
                     : el("div").cls("post-preview-text").text(text);
  return el("div").cls("post-preview").children(
      std::move(avatar),
      el("div").cls("post-preview-body").children(std::move(name_row), std::move(body_text),
                                                  video ? preview_video(*video) : preview_images(images)));
}

El composer_outcome(const PostStatus& status) {
  if (const auto* posted = std::get_if<post_status::Posted>(&status)) {
    if (posted->url.empty()) return el("div").cls("posts-status-ok").text("Posted ✓");
    El line = el("div").cls("posts-status-ok").children(el("span").text("Posted ✓  "));
    // The address comes from the backend: only a web address becomes a link,
    // and it opens in the browser, never in this window.
    if (is_web_address(posted->url))
      line.child(el("a").attr("href", posted->url).text("View").on(
          "click",
          [url = posted->url](Event&) {
            auto st = desktop::platform().open_url(url);
            if (!st.ok()) base::diag("posts", "open post failed: {}", st.error().chain());
          },
          rx::kPreventDefault));
    return line;
  }
  if (std::holds_alternative<post_status::Scheduled>(status))
    return el("div").cls("posts-status-ok").text("Scheduled ✓ — see Upcoming.");
  if (const auto* failed = std::get_if<post_status::Failed>(&status))
    return el("div").cls("posts-status-err").text(failed->message);
  return {};
}

}  // namespace tv
