#pragma once
// The cloud side of workspace sync: each account's workspaces and, per
// workspace, one row per file (size, time of the last change, deleted or
// not). Kept in "workspaces.json" of the state folder, written at every
// change. Thread-safe by itself.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace localbackend {

// Whose a workspace id is, as an account asks about it.
enum class Ownership { Mine, Others, Unknown };

struct RowUpdate {
  std::string relpath;
  std::uint64_t size = 0;
};

class WorkspaceRecords {
 public:
  explicit WorkspaceRecords(std::filesystem::path dir);

  // [{workspace_uuid, name, deleted}], oldest registration first.
  base::json::Json list(const std::string& account) const;
  // Records the workspace and its name. A deleted workspace stays deleted:
  // another device that has not yet mirrored the deletion must not bring it
  // back.
  void register_workspace(const std::string& account, const std::string& workspace,
                          const std::string& name);
  // Marks it deleted and drops its rows.
  void delete_workspace(const std::string& account, const std::string& workspace);
  bool is_deleted(const std::string& account, const std::string& workspace) const;
  // Mine once the account registered it (or, before ids were checked, sent
  // rows for it); Others when another account did; Unknown otherwise.
  Ownership ownership(const std::string& account, const std::string& workspace) const;

  // Each row gets a new `updated_at_ms` (later than every earlier one of the
  // workspace, so two changes within a millisecond still differ) and is no
  // longer deleted. Gives the stamp.
  std::int64_t upsert(const std::string& account, const std::string& workspace,
                      const std::vector<RowUpdate>& rows);
  // [{relpath, size, updated_at_ms, deleted}] sorted by relpath.
  base::json::Json rows(const std::string& account, const std::string& workspace) const;
  // Marks the rows under each prefix deleted (a prefix ending in "/" is a
  // folder, any other one relpath) and gives their relpaths.
  std::vector<std::string> mark_deleted(const std::string& account, const std::string& workspace,
                                        const std::vector<std::string>& prefixes);
  // True when the relpath has a row marked deleted.
  bool row_deleted(const std::string& account, const std::string& workspace,
                   const std::string& relpath) const;

 private:
  base::json::Json* workspace_rows(const std::string& account, const std::string& workspace);
  std::int64_t next_stamp(base::json::Json& workspace);
  void save() const;

  std::filesystem::path file_;
  mutable std::mutex mu_;
  // account -> {workspace -> {name, deleted, registered_at_ms, last_stamp, rows: {relpath -> row}}}
  base::json::Json data_ = base::json::Json::object();
};

// The object key of a synced file: the account's part escaped
// (access/account_keys.h), so that no account's keys lie under another's.
std::string sync_object_key(const std::string& account, const std::string& workspace,
                            const std::string& relpath);

// What the backend takes as a relpath: not empty, no leading "/", no empty,
// "." or ".." component, no backslash or NUL.
bool is_acceptable_relpath(std::string_view relpath);

}  // namespace localbackend
