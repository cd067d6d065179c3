#pragma once
// The composer's read-only parts: the preview card drawn like a post of the
// first chosen X account, and the line under the button telling how the last
// publish went.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/element.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

// The video a post carries: its cover when it has one, and its file name
// (empty for an edited post's stored video).
struct PreviewVideo {
  std::optional<std::string> cover;
  std::string file_name;
  std::string aspect;  // CSS aspect-ratio of the cover's box ("1080 / 1920"); empty: the sheet's 16 / 9
};

// A video is shown in place of the images.
rx::El composer_preview(const AccountsLoad& x_accounts, const std::set<std::string>& selected,
                        const std::string& text, const std::vector<ComposerImage>& images,
                        const std::optional<PreviewVideo>& video);

rx::El composer_outcome(const PostStatus& status);

// An image of the composer's thumbnails: drawn again only when its address
// changes, so a keystroke does not carry a pasted picture's data address.
rx::El composer_img(std::string cls, const PreviewAddress& src);

// Whether a post's address may become a link: http and https only, so a
// reply can never make the window run a script or open a file.
bool is_web_address(std::string_view url);

}  // namespace tv
