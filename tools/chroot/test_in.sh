#!/usr/bin/env bash
# ./dev test --in RELEASE [--fresh] [--deb FILE]: the whole suite on a
# pristine Debian, or one Debian package installed and run there.
#
# RELEASE is debian12 (bookworm) or debian13 (trixie). A minimal root of that
# release is made with debootstrap and kept in the cache folder; it is made
# anew when it is older than a day, or with --fresh. Each run works on a new
# copy of it: the committed tree (HEAD, not uncommitted changes) is cloned
# into the copy, and .ci/run runs there as root with CI=true and no display,
# as on a fresh CI machine, installing its own packages. The log is kept
# under the cache folder; the copy stays until the next run, to look at.
#
# --deb FILE: instead of the suite, the package is installed into the copy
# with apt (its Depends from that release's archive) and its programs are run
# there (tools/chroot/deb_check.sh): the capture tool renders a frame equal to
# this machine's build (build/native), and each program opens its window.
#
# --dry-run: says which release, root, mirror and commands a run would use,
# and runs nothing (root is not needed for it).
#
# Every process of a run lives in a PID and mount namespace of its own
# (unshare), tied to this script: however the script ends, SIGKILL
# included, they all end with it, and the bind mounts made inside the
# namespace go with them. debootstrap runs the same way. The start-up
# clean-up still looks for what an older run left (processes whose root is
# the copy or the base, mounts under either).
#
# Environment: GLOWTROS_CHROOT_CACHE (default /var/cache/glowtros-chroots),
# GLOWTROS_APT_DIR (default /etc/apt: where this machine's package sources are).
# CMAKE_BUILD_PARALLEL_LEVEL and OMP_NUM_THREADS (which nproc, and so the
# test runner's job count, honours) are passed through, to share a machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

usage="usage: ./dev test --in debian12|debian13 [--fresh] [--deb FILE] [--dry-run]"
fail() { echo "test --in: $1" >&2; exit "${2:-1}"; }
release="" fresh="" deb="" dry=""
while [ $# -gt 0 ]; do
    case $1 in
        debian12 | debian13) [ -z "$release" ] || fail "one release only; $usage" 2; release=$1 ;;
        --fresh) fresh=1 ;;
        --dry-run) dry=1 ;;
        --deb)
            [ $# -ge 2 ] || fail "--deb needs a file; $usage" 2
            [ -f "$2" ] || fail "no such package file: $2" 2
            deb=$(realpath "$2")
            shift ;;
        *) fail "unexpected '$1'; $usage" 2 ;;
    esac
    shift
done
[ -n "$release" ] || fail "no release given; $usage" 2
case $release in
    debian12) suite=bookworm ;;
    debian13) suite=trixie ;;
esac

# The mirror this machine's own package sources use (either file may be
# missing: a root made by debootstrap has only sources.list).
apt=${GLOWTROS_APT_DIR:-/etc/apt}
mirror=$(sed -n 's|^URIs:[[:space:]]*\(\S*/debian\)/\?$|\1|p' "$apt/sources.list.d/debian.sources" 2>/dev/null | head -n 1 || true)
[ -n "$mirror" ] || mirror=$(sed -n 's|^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(\S*/debian\)/\?[[:space:]].*|\2|p' \
    "$apt/sources.list" 2>/dev/null | head -n 1 || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

cache=$(realpath -m "${GLOWTROS_CHROOT_CACHE:-/var/cache/glowtros-chroots}")
base=$cache/$suite/base run=$cache/$suite/run
[ -z "$deb" ] || run=$cache/$suite/deb-run  # the suite's last copy stays
mounts=(proc dev dev/pts dev/shm)

# isolated COMMAND...: runs COMMAND in a PID and mount namespace of its own
# that ends, with every process in it, when this script ends however it
# ends: setpriv makes the kernel kill unshare when this shell dies, and
# unshare's child, the namespace's first process, is killed when unshare
# dies, which ends the whole namespace. The lock's descriptor is not passed
# on. Called in the background (&), so that setpriv's parent is this shell.
# The namespace's mounts are made private, so that the bind mounts made in it
# never reach this machine's; inside a chroot (a CI root, or a run of
# ./dev test --in itself) "/" is no mount point and its propagation cannot be
# changed (unshare fails with EINVAL): there the mounts keep the propagation
# of the file system they are made on, and the clean-up here unmounts them.
propagation=private
mountpoint -q / || propagation=unchanged
isolated() {
    exec setpriv --pdeathsig KILL unshare --pid --mount --propagation "$propagation" --fork --kill-child=SIGKILL \
        "$@" 9>&-
}

if [ -n "$dry" ]; then
    echo "test --in: $release is Debian $suite"
    echo "test --in: root: $base, made with: debootstrap --variant=minbase $suite $base $mirror"
    echo "test --in: checked: $base/etc/os-release has VERSION_CODENAME=$suite"
    echo "test --in: copy: $run, with ${mounts[*]/#//} bound inside a PID and mount namespace of its own"
    if [ -n "$deb" ]; then echo "test --in: runs: tools/chroot/deb_check.sh $(basename "$deb")"
    else echo "test --in: runs: .ci/run of commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"; fi
    exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and bind mounts)"
mkdir -p "$cache/$suite" "$cache/logs"
# One run per release at a time: a second would remove the first's copy.
exec 9>"$cache/$suite/lock"
flock -n 9 || fail "another run for $release is in progress (lock $cache/$suite/lock)"
stamp="$base/.glowtros-made"

# Mount points under DIR, deepest first, one a line. /proc/self/mounts
# writes a space, tab, newline or backslash in a path as an octal escape
# (\040), which printf %b reads as \0040.
mounts_under() {
    local m
    while read -r _ m _; do
        m=$(printf '%b.' "${m//\\/\\0}") && m=${m%.}
        [[ $m == "$1" || $m == "$1"/* ]] && printf '%s\n' "$m"
    done </proc/self/mounts | sort -r
}

# roots_in DIR: the processes whose root is DIR or under it. A process of
# another mount namespace shows its root as a path from that namespace's
# root, which inside a chroot is not this one's: so the root is also
# compared as a file (device and inode).
roots_in() {
    local dir=$1 id p r
    id=$(stat -c %d:%i "$dir") || return 0
    for p in /proc/[0-9]*; do
        r=$(readlink "$p/root" 2>/dev/null) || continue
        if [[ $r == "$dir" || $r == "$dir"/* ]] || [[ $(stat -L -c %d:%i "$p/root" 2>/dev/null) == "$id" ]]; then
            echo "${p#/proc/}"
        fi
    done
}

# clear DIR: ends every process whose root is DIR or under it (all started
# by a run of this release), then unmounts what is mounted inside it. Safe
# to call more than once.
clear_tree() {
    local dir=$1 pids=() tries
    [ -d "$dir" ] || return 0
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        mapfile -t pids < <(roots_in "$dir")
        [ ${#pids[@]} -eq 0 ] && break
        if [ "$tries" -lt 6 ]; then kill -TERM "${pids[@]}" 2>/dev/null || true
        else kill -KILL "${pids[@]}" 2>/dev/null || true; fi
        sleep 0.5
    done
    local m
    while IFS= read -r m; do
        umount "$m" 2>/dev/null || umount -l "$m" || echo "test --in: could not unmount $m" >&2
    done < <(mounts_under "$dir")
}
cleanup() { clear_tree "$run"; }

on_exit() {
    local status=$?
    trap - EXIT INT TERM
    cleanup
    exit "$status"
}
trap on_exit EXIT
trap 'echo "test --in: interrupted" >&2; exit 130' INT TERM

# Removes a tree made here, never crossing into a mounted file system.
remove_tree() {
    [ -e "$1" ] || return 0
    [ -z "$(mounts_under "$1")" ] || fail "$1 still has mounts; unmount them first"
    rm -rf --one-file-system "$1"
}

# A run or a debootstrap that was killed outright by an older version of
# this script may have left processes and mounts, in the copy or the base.
cleanup
clear_tree "$base"
if [ -n "$fresh" ] || [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
    remove_tree "$base"
    echo "test --in: making a pristine $suite root in $base (debootstrap, from $mirror)" >&2
    blog=$cache/logs/debootstrap-$suite.log
    # debootstrap breaks on a target whose path has a space (it runs
    # "chroot TARGET" split at spaces): it writes the root through a bind
    # mount at a plain path, made inside the namespace, so it goes with it.
    mkdir -p "$base"
    spot=$(mktemp -d /tmp/glowtros-debootstrap.XXXXXX)
    # shellcheck disable=SC2016  # expanded by the inner shell
    isolated bash -c 'mount --bind "$1" "$2" && exec debootstrap --variant=minbase "$3" "$2" "$4"' \
        bash "$base" "$spot" "$suite" "$mirror" >"$blog" 2>&1 &
    status=0
    wait $! || status=$?
    rmdir "$spot" 2>/dev/null || true
    [ "$status" -eq 0 ] || fail "debootstrap failed; see $blog"
    touch "$stamp"
fi
# The root is of the release asked for.
codename=$(. "$base/etc/os-release" 2>/dev/null && echo "${VERSION_CODENAME:-}")
[ "$codename" = "$suite" ] ||
    fail "the root in $base is of '${codename:-an unknown release}', not $suite: make it anew with --fresh"

remove_tree "$run"
cp -a "$base" "$run"
cp /etc/resolv.conf "$run/etc/resolv.conf" 2>/dev/null || true
# The machine's own certificate authorities (a network's TLS proxy, say): the
# copy trusts what the machine does once Debian's ca-certificates is in, and
# Node's npm reads the bundle through NODE_EXTRA_CA_CERTS.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    mkdir -p "$run/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$run/usr/local/share/ca-certificates/"
fi
if [ -n "$deb" ]; then
    capture=$root/build/native/bin/capture
    [ -x "$capture" ] || fail "no native build to compare with: ./dev build first"
    mkdir -p "$run/tmp/check"
    cp "$deb" "$run/tmp/check/"
    cp "$root/tools/chroot/deb_check.sh" "$run/tmp/check/"
    "$capture" glowpages --frames 200 --png "$run/tmp/check" >/dev/null 2>&1 || fail "$capture failed"
    command=(bash /tmp/check/deb_check.sh "/tmp/check/$(basename "$deb")" /tmp/check/glowpages-00200.png)
    what="the package $(basename "$deb")"
else
    git -C "$root" diff --quiet HEAD 2>/dev/null ||
        echo "test --in: the work tree has uncommitted changes; the run tests the last commit only" >&2
    git clone -q --no-hardlinks "$root" "$run/src"
    command=(bash -c 'cd /src && exec bash .ci/run')
    what="commit $(git -C "$run/src" rev-parse --short HEAD): .ci/run in $run/src"
fi

log=$cache/logs/$release${deb:+-deb}-$(date -u +%Y%m%d-%H%M%S).log
echo "test --in: $release ($suite), $what" >&2
echo "test --in: log: $log" >&2
pass=()
for v in CMAKE_BUILD_PARALLEL_LEVEL OMP_NUM_THREADS; do
    [ -z "${!v:-}" ] || pass+=("$v=${!v}")
done
# In the background and waited for, so that a signal reaches the trap at
# once; the cleanup then ends everything that runs inside the copy. The
# bind mounts are made inside the namespace (and /proc is its own), so they
# go when it ends.
status=0
# shellcheck disable=SC2016  # expanded by the inner shell
isolated bash -c 'run=$1; shift
    for m in dev dev/pts dev/shm; do mount --bind "/$m" "$run/$m"; done
    mount -t proc proc "$run/proc"
    exec chroot "$run" "$@"' bash "$run" \
    /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb CI=true NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "${pass[@]}" "${command[@]}" \
    </dev/null >"$log" 2>&1 &
wait $! || status=$?

# The result: the package check's lines, or ctest's summaries and failed
# tests, or the log's end.
summary=$(grep -E '^deb check: |^[0-9]+% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Subprocess)|^dev: (some|no|missing)' "$log" || true)
if [ -n "$summary" ]; then echo "$summary"; else tail -n 20 "$log"; fi
if [ "$status" -eq 0 ]; then
    echo "test --in: $release passed (log: $log)"
else
    echo "test --in: $release FAILED, status $status (log: $log)"
fi
exit "$status"
