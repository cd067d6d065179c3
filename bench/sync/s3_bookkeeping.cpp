/*
 * Times a backend's list and delete-prefix calls against the same work asked of the S3 store
 * directly, and prints each ratio with its limit. The objects are uploaded through presigned
 * addresses before the clock starts, so only the bookkeeping is measured. Both sides append to a
 * shared pair of sample vectors, which are cleared between the two measurements. The backend must
 * already be running and a session saved, since the calls to it are made with that session.
 */
#include "s3_bookkeeping.h"

#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "../common/local_backend_run.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "base/json.h"
#include "objects/s3_settings.h"
#include "objects/s3_store.h"

namespace bench {
namespace {

using Json = base::json::Json;
constexpr int kRounds = 3;

[[noreturn]] void fail(const std::string& what) { die("sync_bench", what); }

// `count` one-byte objects under `folder/` of the workspace, through the
// backend's presigned addresses, eight uploads at a time.
void fill(const std::string& workspace, const std::string& folder, int count) {
  std::vector<tv::PresignUpload> uploads;
  // Presigns in batches of at most 1,000, so a count of 10,000 makes ten calls. The names depend
  // only on folder and index, so filling again recreates the same keys.
  for (int begin = 0; begin < count; begin += 1000) {
    std::vector<tv::PresignFile> files;
    for (int i = begin; i < std::min(count, begin + 1000); ++i)
      files.push_back({fmt::format("{}/{:05}", folder, i), 1, "application/octet-stream"});
    auto got = tv::presign_uploads(workspace, files);
    if (!got) fail("presign: " + got.error().chain());
    uploads.insert(uploads.end(), got->begin(), got->end());
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // The shared counter hands each index to one thread; a thread stops once its index is past
      // the end. A failed PUT only sets the flag, which is read after the joins.
      for (std::size_t i; (i = next++) < uploads.size();) {
        const auto& u = uploads[i];
        const auto host_end = u.url.find('/', u.url.find("://") + 3);
        httplib::Client client(u.url.substr(0, host_end));
        // The presigned path is already encoded; encoding it again would change what the signature
        // covers.
        client.set_url_encode(false);
        httplib::Headers headers;
        for (const auto& [k, v] : u.headers) headers.emplace(k, v);
        auto res = client.Put(u.url.substr(host_end), headers, "x", "application/octet-stream");
        if (!res || res->status != 200) failed = true;
      }
    });
  for (auto& t : threads) t.join();
  if (failed) fail("a PUT of the fill failed");
}

Json backend_call(const std::string& url, const Json& body) {
  auto reply = tv::api_request_with_refresh("POST", url, *tv::load_session(), body.dump());
  if (!reply || reply->status != 200) fail("backend call " + url);
  return base::json::parse(reply->body).value_or(Json());
}

// Each side first in turn, so that neither always meets the engine's
// caches warm.
void alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& base) {
  for (int round = 0; round < rounds; ++round) {
    (round % 2 ? base : ours)();
    (round % 2 ? ours : base)();
  }
}

void print_ratio(const char* name, double ours, double base, double limit) {
  std::printf("| %s | %.3f s | %.3f s | %.3f | %s %.2f |\n", name, ours, base, ours / base,
              ours / base <= limit ? "within" : "OVER", limit);
}

}  // namespace

void s3_bookkeeping(const std::string& backend_url, const std::string& bucket,
                    const std::string& account, const std::string& workspace) {
  auto settings = localbackend::s3_settings("s3://" + bucket, localbackend::process_environment());
  if (!settings) fail(settings.error().chain());
  const std::filesystem::path downloads = std::filesystem::temp_directory_path() / ("sync_bench-" + bucket);
  auto store = localbackend::S3Store::open(*settings, downloads);
  if (!store) fail(store.error().chain());
  // Keys start with account and workspace. The backend is given the workspace and relative
  // prefixes, while the store needs the full key prefix.
  const std::string prefix = account + "/" + workspace + "/";

  fill(workspace, "bench-list", 10000);
  std::vector<double> ours, base;
  std::size_t listed = 0;
  // 2 * 3 - 1 gives five rounds, an odd number, so the median has a middle sample.
  alternate(
      2 * kRounds - 1,
      [&] {
        ours.push_back(timed([&] {
          listed = backend_call(backend_url + "/api/workspaces/sync/list", {{"workspace_uuid", workspace}})["objects"].size();
        }));
      },
      [&] { base.push_back(timed([&] { (*store)->list(prefix); })); });
  // A minimum, because the workspace may hold other objects besides the fill.
  if (listed < 10000) fail("the backend listed " + std::to_string(listed) + " objects");
  print_ratio("(e) list of 10,000 objects", median(ours), median(base), 1.2);

  ours.clear();
  base.clear();
  alternate(
      2 * kRounds - 1,
      [&] {
        // Each delete empties the folder, so both sides refill it first, outside the timed part.
        fill(workspace, "bench-delete", 1000);
        ours.push_back(timed([&] {
          backend_call(backend_url + "/api/sync/delete-prefix",
                       {{"workspace_uuid", workspace}, {"prefixes", {"bench-delete/"}}});
        }));
      },
      [&] {
        fill(workspace, "bench-delete", 1000);
        base.push_back(timed([&] {
          if ((*store)->delete_prefix(prefix + "bench-delete/") != 1000) fail("direct delete");
        }));
      });
  print_ratio("(e) delete-prefix of 1,000", median(ours), median(base), 1.2);
  std::filesystem::remove_all(downloads);
}

}  // namespace bench
