// Workspace and sync routes, and the object store behind them, over HTTP with
// real curl for the object transfers.

#include <gtest/gtest.h>

#include <map>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using Json = base::json::Json;
namespace fs = std::filesystem;

// Drives the workspace and sync routes of a local backend as a client would, and checks statuses,
// replies and stored bytes. A file takes two steps: presign returns an address that a separate
// curl process PUTs the bytes to, and an upsert then records the file's row. The tests keep these
// apart, since the object listing reflects PUTs while the rows reflect upserts and deletions. JSON
// calls carry a session's token, whereas transfers carry only the signed address. Most tests first
// register the workspace below to the fixture's account, so that a refusal has one cause.
constexpr const char* kWs = "3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10";

// googletest builds a new fixture for each test, so every test starts with its own backend,
// session and scratch directory, and no test sees another's workspaces.
class SyncRoutesTest : public ::testing::Test {
 protected:
  SyncRoutesTest() {
    Json s = backend_.create_session("ana@example.com", "hw");
    token_ = s["device_token"];
  }

  // An empty email_token means the fixture's own session, so this helper cannot send a request
  // with no token. A transport failure is recorded and a default response returned, because
  // googletest's ASSERT macros cannot be used in a function that returns a value; the test then
  // runs on.
  tv::ApiResponse call(const std::string& path, const Json& body,
                       const std::string& email_token = {}) {
    // The device id "hw" is the one the sessions in these tests are created with.
    auto resp = tv::curl_api_request("POST", backend_.url() + path,
                                     email_token.empty() ? token_ : email_token, "hw",
                                     base::json::to_compact(body));
    EXPECT_TRUE(resp.ok()) << resp.error().chain();
    return resp.ok() ? *resp : tv::ApiResponse{};
  }
  // For calls that must succeed: any status but 200 fails the test, with the path and body in the
  // message. A body that does not parse becomes a null Json, so the caller's next comparison fails
  // as well.
  Json reply(const std::string& path, const Json& body) {
    auto resp = call(path, body);
    EXPECT_EQ(resp.status, 200) << path << ": " << resp.body;
    return base::json::parse(resp.body).value_or(Json());
  }

  // curl's HTTP status for a PUT of `data` with the given extra arguments.
  std::string put(const std::string& url, const std::string& data,
                  std::vector<std::string> extra = {}) {
    // One file serves every upload. That works because each curl run has ended and given its
    // output before the next call overwrites the file.
    const fs::path file = dir_.path() / "body";
    testsupport::write_text(file, data);
    // With -T curl sends a PUT whose length is the file's size, so the data passed in decides the
    // size the server sees. There is no --fail here: a refusal comes back as its status text, such
    // as "403", and an empty string means curl could not be run.
    std::vector<std::string> argv = {"curl", "-sS",          "-o", "/dev/null",
                                     "-w",   "%{http_code}", "-T", file.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    base::RunOptions opts;
    opts.argv = argv;
    auto run = base::run(opts);
    return run.ok() ? run->out : "";
  }
  std::string get(const std::string& url, std::vector<std::string> extra = {}) {
    // With --fail an HTTP error makes curl exit non-zero, so a refused read gives "<failed>" and
    // cannot be mistaken for an object that is empty.
    std::vector<std::string> argv = {"curl", "-sS", "--fail"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    base::RunOptions opts;
    opts.argv = argv;
    auto run = base::run(opts);
    return run.ok() && run->success() ? run->out : "<failed>";
  }

  // The workspace of these tests, registered to the fixture's account.
  void own_workspace() { reply("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Mine"}}); }

  // Asks for one upload address and returns its entry, with the url and the headers to send. The
  // size and type given here bind the later PUT: other values are answered with 403.
  Json presign(const std::string& relpath, std::size_t size, const std::string& type) {
    Json r = reply("/api/workspaces/sync/presign",
                   {{"workspace_uuid", kWs},
                    {"files", {{{"relpath", relpath}, {"size", size}, {"content_type", type}}}}});
    return r["uploads"][0];
  }

  testsupport::TempDir dir_;
  LocalBackend backend_;
  std::string token_;
};

TEST_F(SyncRoutesTest, WorkspacesAreListedRegisteredAndDeletedPerAccount) {
  EXPECT_EQ(reply("/api/workspaces/list", Json::object())["workspaces"], Json::array());
  reply("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Old"}});
  reply("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Renamed"}});
  // The second registration of the same id renamed the first. Comparing the whole array also fails
  // on a duplicate entry.
  EXPECT_EQ(reply("/api/workspaces/list", Json::object())["workspaces"],
            Json::parse(std::string(R"([{"workspace_uuid":")") + kWs +
                        R"(","name":"Renamed","deleted":false}])"));

  Json other = backend_.create_session("bo@example.com", "hw");
  auto theirs = call("/api/workspaces/list", Json::object(), other["device_token"]);
  EXPECT_EQ(base::json::parse(theirs.body).value()["workspaces"], Json::array());

  // Deleting keeps the entry in the listing with its deleted flag set, which is how the account's
  // other devices can learn of it.
  reply("/api/workspaces/delete", {{"workspace_uuid", kWs}});
  // A device that has not mirrored the deletion yet cannot bring it back.
  reply("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Again"}});
  EXPECT_EQ(reply("/api/workspaces/list", Json::object())["workspaces"][0]["deleted"], true);

  // The third value is this workspace's own id in capitals: ids are accepted in lower case only,
  // so one workspace cannot go by two spellings.
  for (const char* bad : {"", "ABC", "3F1E9A52-6A0C-4B8E-9D2F-2C4B7E1A9D10", "../x"})
    EXPECT_EQ(call("/api/workspaces/register", {{"workspace_uuid", bad}, {"name", "n"}}).status,
              400)
        << bad;
}

TEST_F(SyncRoutesTest, PresignedPutStoresWholeObjectsWithTheirType) {
  own_workspace();
  Json up = presign("clips/c/export.mp4", 5, "video/mp4");
  EXPECT_EQ(up["relpath"], "clips/c/export.mp4");
  EXPECT_EQ(up["headers"], Json({{"Content-Type", "video/mp4"}}));
  const std::string url = up["url"];

  // Each of these three PUTs differs from the signed one in a single point: the type, the size
  // (four bytes against five), then the address. They must come before the good PUT, which uses
  // the address up and would make every later refusal ambiguous.
  EXPECT_EQ(put(url, "hello", {"-H", "Content-Type: text/plain"}), "403");
  EXPECT_EQ(put(url, "hell", {"-H", "Content-Type: video/mp4"}), "403");
  EXPECT_EQ(put(url + "x", "hello", {"-H", "Content-Type: video/mp4"}), "403");
  EXPECT_EQ(put(url, "hello", {"-H", "Content-Type: video/mp4"}), "200");
  // Size and type match what was signed, so the only ground for refusal is that the address has
  // already stored an object.
  EXPECT_EQ(put(url, "HELLO", {"-H", "Content-Type: video/mp4"}), "403");
  // A new address for the same file, made within the same second, is a
  // different one and takes the next upload.
  const std::string again = presign("clips/c/export.mp4", 5, "video/mp4")["url"];
  EXPECT_NE(again, url);
  EXPECT_EQ(put(again, "hello", {"-H", "Content-Type: video/mp4"}), "200");

  // Two uploads to one relpath leave one entry, and it is listed although no upsert was made.
  auto listed = reply("/api/workspaces/sync/list", {{"workspace_uuid", kWs}})["objects"];
  EXPECT_EQ(listed, Json::parse(R"([{"relpath":"clips/c/export.mp4","size":5}])"));

  Json down = reply("/api/workspaces/sync/presign-get",
                    {{"workspace_uuid", kWs}, {"relpaths", {"clips/c/export.mp4", "none.json"}}});
  // A relpath with no stored object is left out of the reply and does not fail the request, so two
  // names give one download.
  ASSERT_EQ(down["downloads"].size(), 1u);
  const std::string get_url = down["downloads"][0]["url"];
  EXPECT_EQ(get(get_url), "hello");
  // Range ends are inclusive and count from zero: bytes 1 to 3 of "hello" are "ell".
  EXPECT_EQ(get(get_url, {"-r", "1-3"}), "ell");
  EXPECT_EQ(get(get_url + "0"), "<failed>");
}

TEST_F(SyncRoutesTest, RowsTrackUpsertsAndDeletionsAndDeletedFilesAreNotServed) {
  own_workspace();
  for (const char* rel : {"original-videos/v/v.mp4", "original-videos/v/info.json", "a.json"}) {
    Json up = presign(rel, 2, "application/octet-stream");
    ASSERT_EQ(put(up["url"], "ab", {"-H", "Content-Type: application/octet-stream"}), "200");
  }
  reply("/api/sync/upsert", {{"workspace_uuid", kWs},
                             {"files",
                              {{{"relpath", "original-videos/v/v.mp4"}, {"size", 2}},
                               {{"relpath", "original-videos/v/info.json"}, {"size", 2}},
                               {{"relpath", "a.json"}, {"size", 2}}}}});
  // Rows come back ordered by relpath, not in upload order. The indexes below rely on it: 0 is
  // a.json, 1 is info.json and 2 is v.mp4.
  Json rows = reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"];
  ASSERT_EQ(rows.size(), 3u);
  const std::int64_t first_stamp = rows[0]["updated_at_ms"];
  for (const auto& r : rows) EXPECT_EQ(r["deleted"], false);

  // A same-size edit still moves the row's stamp.
  reply("/api/sync/upsert",
        {{"workspace_uuid", kWs}, {"files", {{{"relpath", "a.json"}, {"size", 2}}}}});
  rows = reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"];
  // Strictly greater, even if both upserts fall within the same millisecond.
  EXPECT_GT(rows[0]["updated_at_ms"].get<std::int64_t>(), first_stamp);

  // A folder prefix and a single relpath ("a" alone matches nothing).
  reply("/api/sync/delete-prefix",
        {{"workspace_uuid", kWs}, {"prefixes", {"original-videos/v/", "a"}}});
  rows = reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"];
  // The prefix "a" does not reach a.json, because a prefix without a closing slash must equal the
  // whole relpath. "original-videos/v/" covers the other two rows, which stay in the list marked
  // as deleted.
  EXPECT_EQ(rows[0]["relpath"], "a.json");
  EXPECT_EQ(rows[0]["deleted"], false);
  EXPECT_EQ(rows[1]["deleted"], true);
  EXPECT_EQ(rows[2]["deleted"], true);
  // A deletion moves the stamp too, past that of the upsert made just before it, so a client that
  // looks for newer stamps notices it.
  EXPECT_GT(rows[1]["updated_at_ms"].get<std::int64_t>(),
            rows[0]["updated_at_ms"].get<std::int64_t>());
  Json down = reply(
      "/api/workspaces/sync/presign-get",
      {{"workspace_uuid", kWs}, {"relpaths", {"original-videos/v/v.mp4", "a.json"}}})["downloads"];
  // Both files were uploaded, but the row of v.mp4 is marked deleted, and that alone keeps it from
  // being offered.
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0]["relpath"], "a.json");
  // One delete-prefix call counts once, though it carried two prefixes and marked two rows.
  EXPECT_EQ(backend_.sync_deletions().size(), 1u);

  // Uploaded again, the file lives again.
  reply("/api/sync/upsert",
        {{"workspace_uuid", kWs},
         {"files", {{{"relpath", "original-videos/v/info.json"}, {"size", 2}}}}});
  // The upsert alone clears the mark on info.json; no new PUT was made.
  rows = reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"];
  EXPECT_EQ(rows[1]["deleted"], false);
}

// An upsert tells its sender the row's stamp only where the stored object
// is the one that sender put: when another sign-in's PUT landed after its
// own, the sender must fetch the row's bytes to end with the same file.
TEST_F(SyncRoutesTest, UpsertRepliesStampTheRowsWhoseObjectTheSenderPut) {
  own_workspace();
  // A second session of the same account: the address is equal and only the token differs, so the
  // backend has to tell the senders apart by session.
  const std::string other = backend_.create_session("ana@example.com", "hw")["device_token"];
  // The presign call is what ties an upload to a session, since the PUT itself carries no token.
  auto put_as = [&](const std::string& token, const std::string& relpath, const std::string& data) {
    auto resp = call("/api/workspaces/sync/presign",
                     {{"workspace_uuid", kWs},
                      {"files", {{{"relpath", relpath}, {"size", data.size()},
                                  {"content_type", "application/json"}}}}},
                     token);
    const Json url = base::json::parse(resp.body).value()["uploads"][0]["url"];
    EXPECT_EQ(put(url, data, {"-H", "Content-Type: application/json"}), "200");
  };
  // Returns only the stamps found in the reply, so a relpath the backend left out is missing from
  // the map. The fixed size of 2 fits both "{}" and "[]".
  auto upsert_as = [&](const std::string& token, const std::vector<std::string>& relpaths) {
    Json files = Json::array();
    for (const auto& r : relpaths) files.push_back({{"relpath", r}, {"size", 2}});
    auto resp = call("/api/sync/upsert", {{"workspace_uuid", kWs}, {"files", files}}, token);
    EXPECT_EQ(resp.status, 200) << resp.body;
    std::map<std::string, std::int64_t> stamps;
    const Json body = base::json::parse(resp.body).value();
    for (const auto& r : body["rows"]) stamps[r["relpath"]] = r["updated_at_ms"];
    return stamps;
  };
  auto row_stamp = [&](const std::string& relpath) {
    const Json rows = reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"];
    for (const auto& r : rows)
      if (r["relpath"] == relpath) return r["updated_at_ms"].get<std::int64_t>();
    // No real stamp is negative, so a missing row cannot pass for a match.
    return std::int64_t{-1};
  };

  put_as(token_, "mine.json", "{}");
  put_as(token_, "raced.json", "{}");
  put_as(other, "raced.json", "[]");  // the other sign-in's bytes are stored
  const auto mine = upsert_as(token_, {"mine.json", "raced.json", "never-put.json"});
  // Comparing whole maps also proves the absences: raced.json holds the other session's bytes and
  // never-put.json has no object, so neither gets a stamp.
  EXPECT_EQ(mine, (std::map<std::string, std::int64_t>{{"mine.json", row_stamp("mine.json")}}));
  const auto theirs = upsert_as(other, {"raced.json"});
  EXPECT_EQ(theirs, (std::map<std::string, std::int64_t>{{"raced.json", row_stamp("raced.json")}}));
}

TEST_F(SyncRoutesTest, HostileRelpathsAndShapesAreRefused) {
  own_workspace();
  // The first five entries have the right shape with one bad value; the last three have the wrong
  // shape. None gives a content type, but that is not why presign refuses them: the account test
  // below presigns a file without one and gets 200.
  const Json bad_files[] = {
      Json::array({{{"relpath", "/etc/passwd"}, {"size", 1}}}),
      Json::array({{{"relpath", "a/../../x"}, {"size", 1}}}),
      Json::array({{{"relpath", "a\\b"}, {"size", 1}}}),
      Json::array({{{"relpath", ""}, {"size", 1}}}),
      Json::array({{{"relpath", "ok"}, {"size", -1}}}),
      Json::array({{{"size", 1}}}),
      Json::array({"ok"}),
      Json::object(),
  };
  for (const auto& files : bad_files) {
    EXPECT_EQ(
        call("/api/workspaces/sync/presign", {{"workspace_uuid", kWs}, {"files", files}}).status,
        400)
        << files;
    EXPECT_EQ(call("/api/sync/upsert", {{"workspace_uuid", kWs}, {"files", files}}).status, 400)
        << files;
  }
  // A malformed relpath fails the whole request, unlike a well-formed one that is merely not
  // stored, which is left out.
  EXPECT_EQ(
      call("/api/workspaces/sync/presign-get", {{"workspace_uuid", kWs}, {"relpaths", {"../x"}}})
          .status,
      400);
  // The workspace is registered and the body well formed, so the unknown token is the only cause.
  // It gives 401, where a valid token for another account's workspace gives 403.
  EXPECT_EQ(tv::curl_api_request("POST", backend_.url() + "/api/sync/rows", "nope", "hw",
                                 std::string(R"({"workspace_uuid":")") + kWs + "\"}")
                ->status,
            401);
}

TEST_F(SyncRoutesTest, DeletingAWorkspaceDropsItsObjectsAndRows) {
  own_workspace();
  Json up = presign("a.json", 2, "application/json");
  ASSERT_EQ(put(up["url"], "{}", {"-H", "Content-Type: application/json"}), "200");
  reply("/api/sync/upsert",
        {{"workspace_uuid", kWs}, {"files", {{{"relpath", "a.json"}, {"size", 2}}}}});
  reply("/api/workspaces/delete", {{"workspace_uuid", kWs}});
  // Both reads still answer 200, as reply() requires. The rows are gone altogether, not kept and
  // marked as delete-prefix does.
  EXPECT_EQ(reply("/api/sync/rows", {{"workspace_uuid", kWs}})["rows"], Json::array());
  EXPECT_EQ(reply("/api/workspaces/sync/list", {{"workspace_uuid", kWs}})["objects"],
            Json::array());
}

// One account never reaches another's files: a workspace id another account
// registered is refused on every route, an id nobody registered reads as
// empty and is never made, and an address that once named another
// account's folder ("<address>/<workspace>") signs in no more and, for an
// account made before, is escaped in its keys.
TEST_F(SyncRoutesTest, AccountsAreKeptApart) {
  own_workspace();
  const std::string theirs = "8c0a4d1e-5b7f-4e2a-9c3d-1f6e8a2b4c7d";
  const std::string secret = theirs + "/secret.json";
  Json up = presign(secret, 2, "application/json");
  ASSERT_EQ(put(up["url"], "{}", {"-H", "Content-Type: application/json"}), "200");
  reply("/api/sync/upsert", {{"workspace_uuid", kWs}, {"files", {{{"relpath", secret}, {"size", 2}}}}});

  const std::string bo = backend_.create_session("bo@example.com", "hw")["device_token"];
  const Json file = {{{"relpath", "x.json"}, {"size", 2}}};
  const struct {
    const char* path;
    Json body;
  } routes[] = {
      {"/api/workspaces/sync/list", {{"workspace_uuid", kWs}}},
      {"/api/sync/rows", {{"workspace_uuid", kWs}}},
      {"/api/workspaces/sync/presign", {{"workspace_uuid", kWs}, {"files", file}}},
      {"/api/workspaces/sync/presign-get", {{"workspace_uuid", kWs}, {"relpaths", {secret}}}},
      {"/api/sync/upsert", {{"workspace_uuid", kWs}, {"files", file}}},
      {"/api/sync/delete-prefix", {{"workspace_uuid", kWs}, {"prefixes", {theirs + "/"}}}},
      {"/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", "Taken"}}},
      {"/api/workspaces/delete", {{"workspace_uuid", kWs}}},
      {"/api/sync/realtime-token", {{"workspace_uuid", kWs}}},
  };
  // The bodies are well formed, so each 403 comes from ownership and not from the checks that
  // answer 400. The refused deletions must also have no effect, which the owner's listing further
  // down confirms.
  for (const auto& r : routes) EXPECT_EQ(call(r.path, r.body, bo).status, 403) << r.path;

  // An id nobody registered: nothing to read, nothing made by a read, a
  // deletion or an upload address (the program uploads before it upserts).
  const std::string unknown = "0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70";
  auto as_bo = [&](const char* path, const Json& body) { return call(path, body, bo); };
  EXPECT_EQ(as_bo("/api/sync/delete-prefix", {{"workspace_uuid", unknown}, {"prefixes", {"a/"}}}).status, 200);
  EXPECT_EQ(as_bo("/api/workspaces/sync/presign", {{"workspace_uuid", unknown}, {"files", file}}).status, 200);
  EXPECT_EQ(base::json::parse(as_bo("/api/workspaces/sync/list", {{"workspace_uuid", unknown}}).body)
                .value()["objects"],
            Json::array());
  // The empty list shows that neither the deletion nor the presign above registered the id for the
  // caller.
  EXPECT_EQ(base::json::parse(as_bo("/api/workspaces/list", Json::object()).body).value()["workspaces"],
            Json::array());
  // A value that is not a workspace id at all is a bad request, unlike a well-formed id that
  // nobody holds.
  EXPECT_EQ(as_bo("/api/workspaces/sync/list", {{"workspace_uuid", "probe"}}).status, 400);
  // Its first upsert of rows records it as the caller's, whom it then belongs to.
  EXPECT_EQ(as_bo("/api/sync/upsert", {{"workspace_uuid", unknown}, {"files", file}}).status, 200);
  // The claim needed only an upsert, with no upload, and it now shuts out the fixture's account in
  // turn.
  EXPECT_EQ(call("/api/workspaces/sync/list", {{"workspace_uuid", unknown}}, token_).status, 403);

  // An account whose address held "/" and the owner's workspace id (made
  // before such addresses were refused) lists a workspace of its own under
  // the same path: it finds nothing of the owner's.
  const std::string old_account =
      backend_.create_session("ana@example.com/" + std::string(kWs), "hw")["device_token"];
  auto as_old = [&](const char* path, const Json& body) { return call(path, body, old_account); };
  // This succeeds because the id has so far been only a folder name inside the owner's workspace,
  // never a registered workspace.
  EXPECT_EQ(as_old("/api/workspaces/register", {{"workspace_uuid", theirs}, {"name", "Probe"}}).status, 200);
  EXPECT_EQ(base::json::parse(as_old("/api/workspaces/sync/list", {{"workspace_uuid", theirs}}).body)
                .value()["objects"],
            Json::array());
  // Under plainly joined keys this would name the owner's object exactly. It answers 200 and
  // touches nothing, as the next check shows.
  EXPECT_EQ(as_old("/api/sync/delete-prefix", {{"workspace_uuid", theirs}, {"prefixes", {"secret.json"}}}).status,
            200);
  EXPECT_EQ(reply("/api/workspaces/sync/list", {{"workspace_uuid", kWs}})["objects"],
            Json::parse(R"([{"relpath":")" + secret + R"(","size":2}])"));

  // Such addresses, and those with other separators, no longer sign in.
  const struct {
    std::string address;
    int status;
  } addresses[] = {
      {"ana@example.com/" + std::string(kWs), 400},
      {"ana%2F@example.com", 400},
      {"a\\b@example.com", 400},
      {"a?b@example.com", 400},
      {"a#b@example.com", 400},
      {"a@b@example.com", 400},
      {"ann+tag@example.com", 200},
      {"o'brien@example.com", 200},
  };
  // The first address is the one create_session accepted above, so the refusal belongs to this
  // sign-in route. The last two keep the rule from growing too strict: a plus sign and an
  // apostrophe are valid in an address.
  for (const auto& a : addresses) {
    auto sent = tv::curl_post_json(backend_.url() + "/api/auth/magic-link",
                                   base::json::to_compact(Json{{"email", a.address}}));
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(sent->status, a.status) << a.address;
  }
}

}  // namespace
