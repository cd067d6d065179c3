// The object store's own addresses: signed GETs (byte ranges served) and
// signed PUTs. Authorised by the signature alone. A PUT must state its whole
// length up front and deliver exactly that many bytes; only then does the
// object change, so a cut-off upload leaves the previous object (or none).
// An address takes one complete upload; a cut-off one may be sent again.

#include <fstream>

#include "base/encoding.h"
#include "base/fs.h"
#include "server.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultContentType = "application/octet-stream";

std::string query_of(const httplib::Request& req) {
  auto q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The data file being written; removed unless it became the object.
class UploadSink {
 public:
  explicit UploadSink(fs::path file) : file_(std::move(file)), out_(file_, std::ios::binary) {}
  ~UploadSink() {
    if (!committed_) {
      out_.close();
      base::remove_quietly(file_);
    }
  }
  bool write(const char* data, std::size_t size, std::uint64_t limit) {
    bytes_ += size;
    if (bytes_ > limit) return false;
    out_.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }
  bool finish() {
    out_.flush();
    out_.close();
    return !out_.fail();
  }
  void committed() { committed_ = true; }
  std::uint64_t bytes() const { return bytes_; }
  const fs::path& file() const { return file_; }

 private:
  fs::path file_;
  std::ofstream out_;
  std::uint64_t bytes_ = 0;
  bool committed_ = false;
};

using BodyReader = std::function<bool(UploadSink&, std::uint64_t limit)>;

void store_object(const httplib::Request& req, httplib::Response& res, FolderStore& objects,
                  const BodyReader& read_body) {
  auto terms = objects.verify("PUT", req.path, query_of(req));
  if (!terms) return send_error(res, 403, "signature does not match");
  if (!req.has_header("Content-Length"))
    return send_error(res, 411, "an upload must state its Content-Length");
  auto declared = base::parse_uint(req.get_header_value("Content-Length"));
  if (!declared) return send_error(res, 400, "bad Content-Length");
  if (*declared > kMaxObjectBytes) return send_error(res, 413, "upload larger than 4 GiB");
  if (terms->size && *terms->size != *declared)
    return send_error(res, 403, "Content-Length differs from the signed size");
  std::string content_type = req.get_header_value("Content-Type");
  if (terms->content_type && *terms->content_type != content_type)
    return send_error(res, 403, "Content-Type differs from the signed one");
  if (content_type.empty()) content_type = kDefaultContentType;

  UploadSink sink(objects.new_data_file(terms->key));
  const bool read = read_body(sink, *declared);
  if (!read || !sink.finish() || sink.bytes() != *declared)
    return send_error(res, 400, "upload incomplete");
  switch (objects.commit(*terms, sink.file(), *declared, content_type)) {
    case FolderStore::Commit::Stored:
      break;
    case FolderStore::Commit::AddressUsed:
      return send_error(res, 403, "this upload address was used already");
    case FolderStore::Commit::ObjectChanged:
      return send_error(res, 412, "the object changed since this upload address was made");
    case FolderStore::Commit::Failed:
      return send_error(res, 500, "upload could not be stored");
  }
  sink.committed();
  res.status = 200;
}

// What a transfer fault leaves of a body: how many more bytes may pass, and
// whether the connection then hangs (until a reset) before it is cut.
struct FaultBudget {
  explicit FaultBudget(std::optional<TransferFault> f) : fault(f) {}
  // Of `size` bytes offered, how many pass; false once the cut is due.
  bool pass(std::size_t size, std::size_t& passed) {
    passed = size;
    if (!fault) return true;
    const std::uint64_t left = fault->after_bytes > sent ? fault->after_bytes - sent : 0;
    passed = static_cast<std::size_t>(std::min<std::uint64_t>(left, size));
    sent += passed;
    return passed == size;
  }
  void break_off(Control& control) const {
    constexpr std::int64_t kHangMs = 10 * 60 * 1000;
    if (fault && fault->kind == TransferFault::Kind::Stall) control.wait_delay(kHangMs);
  }
  std::optional<TransferFault> fault;
  std::uint64_t sent = 0;
};

void fetch_object(const httplib::Request& req, httplib::Response& res, FolderStore& objects,
                  Control& control) {
  auto terms = objects.verify("GET", req.path, query_of(req));
  if (!terms) return send_error(res, 403, "signature does not match");
  auto object = objects.stat(terms->key);
  auto file = objects.local_file(terms->key);
  if (!object || !file) return send_error(res, 404, "no such object");
  auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
  if (!*in) return send_error(res, 404, "no such object");
  auto budget = std::make_shared<FaultBudget>(control.take_fault("GET"));
  res.set_content_provider(object->size, object->content_type,
                           [in, budget, &control](std::size_t offset, std::size_t length,
                                                  httplib::DataSink& sink) {
                             std::vector<char> buf(std::min<std::size_t>(length, 1 << 16));
                             in->seekg(static_cast<std::streamoff>(offset));
                             in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                             if (in->gcount() <= 0) return false;
                             std::size_t passed = 0;
                             const bool whole = budget->pass(static_cast<std::size_t>(in->gcount()), passed);
                             if (passed > 0) sink.write(buf.data(), passed);
                             if (!whole) budget->break_off(control);
                             return whole;
                           });
}

}  // namespace

void add_object_routes(Router& router, httplib::Server& server, Context& ctx) {
  if (!ctx.folder_objects) return;
  router.add_prefix("GET", std::string(kStoragePath),
                    [](const httplib::Request& req, httplib::Response& res, Context& c) {
                      fetch_object(req, res, *c.folder_objects, c.control);
                    });
  // Uploads dispatched to the router itself, as the route fuzzer sends them;
  // the server streams every upload, an empty one too, through the handler
  // below.
  router.add_prefix("PUT", std::string(kStoragePath),
                    [](const httplib::Request& req, httplib::Response& res, Context& c) {
                      store_object(req, res, *c.folder_objects, [&](UploadSink& sink, std::uint64_t limit) {
                        return sink.write(req.body.data(), req.body.size(), limit);
                      });
                    });

  // Uploads stream to disk instead of into memory: long videos must fit.
  server.Put("/storage/.*", [&ctx](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& content) {
    ctx.control.record(seen_from(req));  // the body is not in memory, so not logged
    if (auto scripted = ctx.control.take(req.method, req.path)) {
      res.status = scripted->status;
      res.set_content(scripted->body, scripted->content_type.c_str());
      return;
    }
    // A body of no bytes meets only a fault at the first byte, and that one
    // refuses it: storage that is down takes no file, empty or not.
    const bool empty = base::parse_uint(req.get_header_value("Content-Length")) == 0u;
    FaultBudget budget(empty ? ctx.control.take_fault_before_any_byte("PUT") : ctx.control.take_fault("PUT"));
    bool cut = empty && budget.fault;
    if (!cut) {
      store_object(req, res, *ctx.folder_objects, [&](UploadSink& sink, std::uint64_t limit) {
        bool ok = true;
        const bool completed = content([&](const char* data, std::size_t size) {
          std::size_t passed = 0;
          cut = !budget.pass(size, passed);
          ok = sink.write(data, passed, limit) && !cut;
          return ok;
        });
        return ok && completed;
      });
    }
    if (cut) {
      budget.break_off(ctx.control);
      close_connection(req);
    }
  });
}

}  // namespace localbackend
