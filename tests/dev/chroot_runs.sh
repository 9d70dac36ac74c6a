#!/usr/bin/env bash
# ./dev test --in (tools/chroot/test_in.sh) as root, with a stand-in
# debootstrap that makes a tiny root of this machine's bash and coreutils
# (no network) and, like the real one, fails on a target whose path has a
# space: in a cache folder whose path has one, a run killed with SIGKILL
# leaves no process, no mount and no lock behind, so the next run goes
# ahead; a killed debootstrap's mount in the base is cleared by the next
# run; a root of another release is refused. Without root, only the dry run
# is checked.
#
#   chroot_runs.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The dry run: the release each name stands for, and the check of the root.
for c in "debian13 trixie" "debian12 bookworm"; do
    read -r name suite <<<"$c"
    out=$(GLOWTROS_CHROOT_CACHE=$work/dry bash "$src/tools/chroot/test_in.sh" "$name" --dry-run 2>&1) ||
        fail "--dry-run $name: status $?: $out"
    grep -q "^test --in: root: .*/$suite/base, made with: debootstrap --variant=minbase $suite " <<<"$out" ||
        fail "--dry-run $name does not make a $suite root: $out"
    grep -q "os-release has VERSION_CODENAME=$suite$" <<<"$out" || fail "--dry-run $name checks no $suite: $out"
done
# The mirror of this machine's package sources, whichever file holds them
# (a root made by debootstrap has only sources.list).
apt=$work/apt
# files | the mirror a run uses
mirrors=(
    "debian.sources sources.list|http://one.example/debian"
    "sources.list|http://two.example/debian"
    "|http://deb.debian.org/debian"
)
for c in "${mirrors[@]}"; do
    IFS='|' read -r files mirror <<<"$c"
    rm -rf "$apt" && mkdir -p "$apt/sources.list.d"
    for f in $files; do
        case $f in
            debian.sources) printf 'Types: deb\nURIs: http://one.example/debian\nSuites: trixie\n' >"$apt/sources.list.d/$f" ;;
            sources.list) printf 'deb [arch=amd64] http://two.example/debian/ trixie main\n' >"$apt/$f" ;;
        esac
    done
    out=$(GLOWTROS_APT_DIR=$apt GLOWTROS_CHROOT_CACHE=$work/dry bash "$src/tools/chroot/test_in.sh" debian13 --dry-run 2>&1)
    status=$?
    (( status == 0 )) && grep -q "made with: debootstrap --variant=minbase trixie .* $mirror\$" <<<"$out" ||
        fail "--dry-run with sources in '${files:-no file}': status $status, not the mirror $mirror: $out"
done

if [ "$(id -u)" -ne 0 ]; then
    rm -rf "$work"
    echo "not root: only the dry run was checked"
    exit "$failed"
fi

cache="$work/chroot cache" run="$work/chroot cache/trixie/run" base="$work/chroot cache/trixie/base"
# Mount points under $1, deepest first (their octal escapes decoded).
mounted_under() {
    local m
    while read -r _ m _; do
        m=$(printf '%b.' "${m//\\/\\0}") && m=${m%.}
        [[ $m == "$1"/* ]] && printf '%s\n' "$m"
    done </proc/self/mounts | sort -r
}
cleanup() {
    local m
    while IFS= read -r m; do umount -l "$m"; done < <(mounted_under "$work")
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The stand-in debootstrap: a root with bash, env, sleep and their
# libraries, of the release named in STANDIN_RELEASE (default the one asked).
mkdir -p "$work/bin"
cat >"$work/bin/debootstrap" <<'EOF'
#!/bin/bash
set -e
suite=$2 dir=$3
case $dir in *[[:space:]]*) echo "chroot: failed to run command '/bin/true': No such file or directory" >&2; exit 1 ;; esac
mkdir -p "$dir"/{proc,dev,etc,tmp,root,usr/bin}
for p in /bin/bash /usr/bin/env /bin/sleep; do
    cp --parents -L "$p" "$dir"
    for lib in $(ldd "$p" | grep -o '/[^ ]*'); do cp --parents -L "$lib" "$dir"; done
done
echo "VERSION_CODENAME=${STANDIN_RELEASE:-$suite}" >"$dir/etc/os-release"
EOF
chmod +x "$work/bin/debootstrap"

# A repository whose .ci/run is CI_RUN, holding test_in.sh.
repo=$work/repo
mkdir -p "$repo/tools/chroot" "$repo/.ci"
cp "$src/tools/chroot/test_in.sh" "$repo/tools/chroot/"
git -C "$repo" init -q
commit_ci_run() {
    printf '%s\n' "$1" >"$repo/.ci/run"
    git -C "$repo" add -A && git -C "$repo" -c user.name=t -c user.email=t@t commit -qm "ci run" --allow-empty
}
# The script itself (exec: call it in a subshell or in the background).
test_in() { PATH=$work/bin:$PATH GLOWTROS_CHROOT_CACHE=$cache exec bash "$repo/tools/chroot/test_in.sh" debian13 "$@"; }
in_root() {  # pids whose root is $1 or under it (by path, or as the same directory: see test_in.sh)
    local p r id
    id=$(stat -c %d:%i "$1") || return 0
    for p in /proc/[0-9]*; do
        r=$(readlink "$p/root" 2>/dev/null) || continue
        if [[ $r == "$1" || $r == "$1"/* ]] || [[ $(stat -L -c %d:%i "$p/root" 2>/dev/null) == "$id" ]]; then
            echo "${p#/proc/}"
        fi
    done
}

# 1. A run killed with SIGKILL while its processes run inside the copy.
commit_ci_run 'echo started > /src/started; /bin/sleep 1000 & /bin/sleep 1000 & wait'
test_in >"$work/run1.log" 2>&1 &
killed=$!
for _ in $(seq 600); do [ -f "$run/src/started" ] && break; sleep 0.1; done
[ -f "$run/src/started" ] || { cat "$work/run1.log"; fail "the first run never started"; exit 1; }
[ -n "$(in_root "$run")" ] || fail "no process runs inside the copy"
kill -KILL "$killed"
wait "$killed" 2>/dev/null
for _ in $(seq 100); do [ -z "$(in_root "$run")" ] && break; sleep 0.1; done
left=$(in_root "$run")
[ -z "$left" ] || { fail "processes outlived the killed run: $(echo "$left" | tr '\n' ' ')"; kill -KILL $left 2>/dev/null; }
[ -z "$(mounted_under "$run")" ] || fail "mounts outlived the killed run: $(mounted_under "$run" | tr '\n' ' ')"

# 2. The next run goes ahead and passes.
commit_ci_run 'echo suite ran; exit 0'
out=$(test_in 2>&1)
status=$?
(( status == 0 )) && grep -q 'debian13 passed' <<<"$out" || fail "the run after the killed one: status $status: $out"

# 3. A debootstrap killed with its /proc mounted in the base (and a process
#    inside): the next run clears both, makes the base anew and passes.
rm -f "$base/.glowtros-made"
mount -t proc proc "$base/proc"
chroot "$base" /bin/sleep 1000 &
sleeper=$!
out=$(test_in 2>&1)
status=$?
(( status == 0 )) && grep -q 'debian13 passed' <<<"$out" || fail "the run after a killed debootstrap: status $status: $out"
[ -z "$(mounted_under "$base")" ] || fail "the base still has mounts: $(mounted_under "$base" | tr '\n' ' ')"
kill -KILL "$sleeper" 2>/dev/null && fail "a process inside the base outlived the next run"
wait "$sleeper" 2>/dev/null

# 4. A root of another release than asked is refused.
out=$(export STANDIN_RELEASE=bookworm; test_in --fresh 2>&1)
status=$?
(( status != 0 )) && grep -q "is of 'bookworm', not trixie" <<<"$out" || fail "a bookworm root for debian13: status $status: $out"

(( failed == 0 )) && echo "ok: killed runs and debootstraps leave nothing that blocks the next run"
exit "$failed"
