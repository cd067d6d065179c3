#pragma once
// The outside work the Download & Share step calls: exports.json, the
// render registry, cloud downloads, the model and Zernio. Replaceable so the
// component tests count reads and drive statuses on a virtual clock; the
// real ones are the render module's and the social core's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/social/zernio_client.h"
#include "base/error.h"
#include "clips/exports.h"
#include "render/format_render.h"
#include "ui/editor/share/post_text_job.h"

namespace tv::share {

struct ShareServices {
  std::function<std::optional<ExportsFile>(const std::string& video_uuid, const std::string& clip_uuid)>
      read_exports;
  std::function<base::Status(render::RenderRequest, render::StatusListener, std::uint64_t* listener_id)>
      start_render;
  std::function<std::optional<render::FormatRenderStatus>(const std::string& clip_uuid, ExportFormat)>
      running_status;
  std::function<std::uint64_t(const std::string& clip_uuid, ExportFormat, render::StatusListener)> attach;
  std::function<void(std::uint64_t)> detach;
  std::function<void(const std::string& clip_uuid, ExportFormat)> cancel;
  std::function<void(std::filesystem::path, ExportFormat, render::StatusListener)> download;
  ChatCall chat;
  std::function<base::Result<std::vector<ZernioAccount>>(const std::optional<Session>&)> zernio_accounts;
  std::function<base::Result<PublishResponse>(const std::filesystem::path& file,
                                              const std::vector<ZernioAccount>& accounts,
                                              const std::vector<std::string>& chosen_ids,
                                              std::string_view text, const std::optional<Session>& session)>
      publish_zernio;
};
std::shared_ptr<const ShareServices> real_share_services();

}  // namespace tv::share
