#!/usr/bin/env bash
# The version a build shows (cmake/write_version.cmake): the project's version
# in a clean git tree or outside git; "-dirty" appended for a changed tracked
# file, a staged change or an untracked file, but not for an ignored one; the
# tree's own repository only, not one it lies inside. Beside it the time of
# the last commit (the committer's), empty outside git. Unchanged text leaves
# the files untouched, so that a rebuild recompiles nothing.
source "$(dirname "$0")/dist_lib.sh"
e2e_begin
e2e_need_commands git cmake
script=$DIST_SOURCE_DIR/cmake/write_version.cmake
repo=$E2E_DIR/repo

version_of() {  # SOURCE_DIR: prints the version written for that tree
    cmake -DSOURCE_DIR="$1" -DNAME=demo -DVERSION=1.2.3 -DOUT_HEADER="$E2E_DIR/v.h" -DOUT_TEXT="$E2E_DIR/v.txt" \
        -DOUT_EPOCH="$E2E_DIR/epoch.txt" -P "$script" || e2e_fail "write_version.cmake failed for $1"
    head -n 1 "$E2E_DIR/v.txt"
}
git_() { git -C "$repo" -c user.name=test -c user.email=test@example.invalid "$@" >/dev/null; }

mkdir -p "$repo/sub"
e2e_expect_eq "outside git" "$(version_of "$repo")" 1.2.3
e2e_expect_eq "commit time outside git" "$(cat "$E2E_DIR/epoch.txt")" ""
git_ init -q
printf 'a\n' >"$repo/file"
printf 'ignored\n' >"$repo/.gitignore"
git_ add file .gitignore
GIT_COMMITTER_DATE=@1000000000 git_ commit -q -m one
e2e_expect_eq "clean tree" "$(version_of "$repo")" 1.2.3
e2e_expect_eq "commit time" "$(cat "$E2E_DIR/epoch.txt")" 1000000000
grep -qx '#define PROJECT_VERSION_TEXT "1.2.3"' "$E2E_DIR/v.h" || e2e_fail "header: $(cat "$E2E_DIR/v.h")"
grep -qx '#define PROJECT_NAME_TEXT "demo"' "$E2E_DIR/v.h" || e2e_fail "header: $(cat "$E2E_DIR/v.h")"

touch -d '2000-01-01' "$E2E_DIR/v.h" "$E2E_DIR/v.txt" "$E2E_DIR/epoch.txt"
version_of "$repo" >/dev/null
e2e_expect_eq "files' times after an unchanged run" \
    "$(stat -c %Y "$E2E_DIR/v.h" "$E2E_DIR/v.txt" "$E2E_DIR/epoch.txt" | sort -u)" \
    "$(date -d '2000-01-01' +%s)"

printf 'x\n' >"$repo/ignored"
e2e_expect_eq "an ignored file" "$(version_of "$repo")" 1.2.3
printf 'new\n' >"$repo/untracked"
e2e_expect_eq "an untracked file" "$(version_of "$repo")" 1.2.3-dirty
grep -qx '#define PROJECT_VERSION_TEXT "1.2.3-dirty"' "$E2E_DIR/v.h" || e2e_fail "header: $(cat "$E2E_DIR/v.h")"
e2e_expect_eq "a clean subfolder of a dirty repository" "$(version_of "$repo/sub")" 1.2.3
rm "$repo/untracked"
e2e_expect_eq "clean again" "$(version_of "$repo")" 1.2.3
printf 'b\n' >>"$repo/file"
e2e_expect_eq "a changed file" "$(version_of "$repo")" 1.2.3-dirty
git_ add file
e2e_expect_eq "a staged change" "$(version_of "$repo")" 1.2.3-dirty
GIT_COMMITTER_DATE=@1000000100 git_ commit -q -m two
e2e_expect_eq "committed" "$(version_of "$repo")" 1.2.3
e2e_expect_eq "commit time of the new commit" "$(cat "$E2E_DIR/epoch.txt")" 1000000100
