#pragma once
// The composer's read-only parts: the preview card drawn like a post of the
// first chosen X account, and the line under the button telling how the last
// publish went.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/element.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

rx::El composer_preview(const AccountsLoad& x_accounts, const std::set<std::string>& selected,
                        const std::string& text, const std::vector<ComposerImage>& images);

rx::El composer_outcome(const PostStatus& status);

// Whether a post's address may become a link: http and https only, so a
// reply can never make the window run a script or open a file.
bool is_web_address(std::string_view url);

}  // namespace tv
