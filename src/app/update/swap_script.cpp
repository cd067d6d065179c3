#include "app/update/self_update.h"

namespace tv {

// Every path reaches the script as an argument, never pasted into its text,
// so spaces, quotes, '$' and backticks in them are plain characters.
std::string_view swap_script_text() {
  return R"SH(#!/bin/bash
# Puts a new install tree in place of the running one once it has ended.
# Arguments: old pid, new tree, install root, tries, interval, work folder.
set -u
pid=$1 new=$2 root=$3 tries=$4 interval=$5 work=$6
finish() { rm -rf -- "$work"; exit "$1"; }
start() { setsid -- "$1/bin/tessarvolde" </dev/null >/dev/null 2>&1 & }

# Wait for the old program to end; if it never does, change nothing.
for ((i = 0; i < tries; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep "$interval"
done
kill -0 "$pid" 2>/dev/null && finish 1

# The copy is made beside the install so that the swap is two renames on
# one file system; the old tree goes only once the new one is in place.
staged="$root.update-new.$$"
old="$root.update-old.$$"
if ! cp -a -- "$new" "$staged"; then
  rm -rf -- "$staged"; start "$root"; finish 1
fi
if ! mv -T -- "$root" "$old"; then
  rm -rf -- "$staged"; start "$root"; finish 1
fi
if ! mv -T -- "$staged" "$root"; then
  mv -T -- "$old" "$root"; rm -rf -- "$staged"; start "$root"; finish 1
fi
start "$root"
rm -rf -- "$old"
finish 0
)SH";
}

}  // namespace tv
