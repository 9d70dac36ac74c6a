#!/usr/bin/env bash
# Makes the release files from finished builds (./dev dist builds them first):
#
#   NAME-VERSION-windows-x64.zip   the four .exe files of the 64-bit build, the intros' .scr
#                                  screensavers, README.txt, LICENSE.txt
#   NAME-VERSION-windows-x86.zip   the same from the 32-bit build
#   NAME_VERSION_ARCH.deb          CPack's Debian package from the native build's install rules
#   NAME_VERSION_arm64.deb         the same from the arm64 cross build
#   NAME-VERSION-web.tar.gz        the browser build (the page, its module, README.html and the
#                                  documents it links, LICENSE.txt), README.txt
#   SHA256SUMS                     of every file above
#
#   packaging/dist.sh [--out DIR] [--native DIR] [--windows64 DIR] [--windows32 DIR] [--web DIR]
#                     [--arm64 DIR] [--only PART,...]
#
# Defaults: dist/, build/native, build/windows/bin, build/windows32/bin,
# build/web/bin, build/arm64. NAME and VERSION come from the native build (its CMake cache
# and version.txt, which marks a tree with uncommitted changes). --only makes
# only those of the files (windows-x64, windows-x86, deb, deb-arm64, web),
# and needs only their builds and the native one.
#
# Reproducible: every time stamp is SOURCE_DATE_EPOCH (by default the time of
# the last commit, as the native build recorded it beside version.txt),
# archive entries are sorted, owners are 0 and modes fixed.
# Everything is made in a temporary folder beside DIR and replaces DIR's
# contents only once all of it is made: a failing step, Ctrl-C or a stop
# signal leaves DIR as it was.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The programs of the registry, in its order.
mapfile -t programs < <(sed -n '/^[a-z0-9]/p' "$root/programs/programs.txt")
# Those that are also screensavers (NAME.scr).
mapfile -t screensavers < <(sed -n '/^[a-z0-9]/p' "$root/programs/screensavers.txt")
out=$root/dist native=$root/build/native web=$root/build/web/bin
windows64=$root/build/windows/bin windows32=$root/build/windows32/bin arm64=$root/build/arm64
all_parts=windows-x64,windows-x86,deb,deb-arm64,web parts=$all_parts
while (( $# )); do
    case $1 in
        --only) parts=$2 ;;
        --out) out=$2 ;;
        --native) native=$2 ;;
        --windows64) windows64=$2 ;;
        --windows32) windows32=$2 ;;
        --web) web=$2 ;;
        --arm64) arm64=$2 ;;
        *) echo "dist: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2 || { echo "dist: $1 needs a value" >&2; exit 2; }
done

fail() {
    echo "dist: $*" >&2
    exit 1
}

for part in ${parts//,/ }; do
    [[ ,$all_parts, == *,$part,* ]] || { echo "dist: unknown part '$part' (one of $all_parts)" >&2; exit 2; }
done
# wanted PART: PART is to be made.
wanted() { [[ ,$parts, == *,$1,* ]]; }

[[ -f $native/CMakeCache.txt && -f $native/version.txt ]] || fail "no native build in $native (./dev dist builds it)"
name=$(sed -n 's/^CMAKE_PROJECT_NAME:[A-Z]*=//p' "$native/CMakeCache.txt")
version=$(head -n 1 "$native/version.txt")
[[ $name =~ ^[a-z0-9]+$ && $version =~ ^[0-9][A-Za-z0-9.+~-]*$ ]] || fail "bad name '$name' or version '$version' in $native"
[[ $version != *-dirty ]] ||
    echo "dist: the tree has uncommitted changes: the files are marked $version, not for a release" >&2
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(head -n 1 "$native/source_date_epoch.txt" 2>/dev/null || true)
    # Outside git: the time of the top CMakeLists.txt.
    [[ -n $SOURCE_DATE_EPOCH ]] || SOURCE_DATE_EPOCH=$(stat -c %Y "$root/CMakeLists.txt")
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "bad SOURCE_DATE_EPOCH '$SOURCE_DATE_EPOCH'"
export SOURCE_DATE_EPOCH
# zip stores local time; tar, gzip and CPack take the epoch as it is.
export TZ=UTC LC_ALL=C
umask 022

out=$(realpath -m "$out")
mkdir -p "$(dirname "$out")"
tmp=$(mktemp -d "$(dirname "$out")/.$(basename "$out").tmp.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# Ctrl-C (status 130) or SIGTERM (143): the old files back in place if they
# were being swapped, and the temporary folder gone with the exit.
interrupted() {
    [[ -e $out || ! -e $tmp/old ]] || mv "$tmp/old" "$out"
    echo "dist: interrupted; $out is as it was" >&2
    exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
mkdir "$tmp/work" "$tmp/out"

# Fixed modes and time stamps for everything under the folders given.
normalize() {
    find "$@" -type d -exec chmod 0755 {} +
    find "$@" -type f -exec chmod 0644 {} +
    find "$@" \( -name '*.exe' -o -name '*.scr' \) -exec chmod 0755 {} +
    find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# A text for people, with @NAME@, @VERSION@ and the given KEY=VALUE pairs filled
# in (a \n in a value starts a new line).
fill() {  # TEMPLATE OUTPUT [KEY=VALUE]...
    local template=$1 output=$2 script="s|@NAME@|$name|g; s|@VERSION@|$version|g"
    shift 2
    local pair
    for pair in "$@"; do script+="; s|@${pair%%=*}@|${pair#*=}|g"; done
    sed "$script" "$template" >"$output"
    ! grep -q '@[A-Z_]*@' "$output" || fail "$output: a placeholder is left"
}

# The machine field of a PE file's COFF header: 8664 (x86-64) or 014c (x86).
pe_machine() {
    local offset
    offset=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    [[ $(od -An -c -j "$offset" -N 4 "$1" | tr -d ' ') == 'PE\0\0' ]] || return 1
    od -An -tx2 -j $(( offset + 4 )) -N 2 "$1" | tr -d ' '
}

windows_zip() {  # ARCH BIN_DIR MACHINE RUNS_ON
    local arch=$1 bin=$2 machine=$3 runs_on=$4 folder=$name-$version-windows-$1 exe
    mkdir "$tmp/work/$folder"
    for exe in "${programs[@]}"; do
        [[ -f $bin/$exe.exe ]] || fail "$bin/$exe.exe is missing (the $arch build)"
        [[ $(pe_machine "$bin/$exe.exe") == "$machine" ]] || fail "$bin/$exe.exe is not an $arch program"
        cp "$bin/$exe.exe" "$tmp/work/$folder/"
    done
    for exe in "${screensavers[@]}"; do
        [[ -f $bin/$exe.scr ]] || fail "$bin/$exe.scr is missing (the $arch build)"
        [[ $(pe_machine "$bin/$exe.scr") == "$machine" ]] || fail "$bin/$exe.scr is not an $arch program"
        cp "$bin/$exe.scr" "$tmp/work/$folder/"
    done
    # Windows users read these in Notepad: CRLF line ends.
    fill "$root/packaging/windows-readme.txt" "$tmp/work/$folder/README.txt" "ARCH=$arch" "RUNS_ON=$runs_on"
    cp "$root/LICENSE" "$tmp/work/$folder/LICENSE.txt"
    sed -i 's/$/\r/' "$tmp/work/$folder/README.txt" "$tmp/work/$folder/LICENSE.txt"
    normalize "$tmp/work/$folder"
    # -X: no extra fields (owners, access times); the folder first, then its
    # files in sorted order.
    # Its messages are shown when it fails, not when it is interrupted.
    (cd "$tmp/work" && { echo "$folder/"; find "$folder" -type f | sort; } |
        zip -X -q -9 -@ "$tmp/out/$folder.zip" 2>"$tmp/zip.log") ||
        fail "zip failed for $folder: $(tail -n 1 "$tmp/zip.log")"
}

# (\n starts a new line of the README.)
if wanted windows-x64; then
    windows_zip x64 "$windows64" 8664 "64-bit Windows: Windows 11, 10, 8 and 7, and older 64-bit versions back\n\
  to Windows XP x64 Edition; any 64-bit Intel or AMD processor."
fi
if wanted windows-x86; then
    windows_zip x86 "$windows32" 014c "Windows 11, 10, 8 and 7, 32-bit or 64-bit, and older versions back to\n\
  Windows XP; any Intel or AMD processor with SSE2 (Pentium 4, Athlon 64 and\n\
  later)."
fi

# The Debian packages, by CPack from each Linux build's install rules.
debian_package() {  # BUILD_DIR ARCH_PATTERN
    local build=$1 work=$tmp/cpack-$(basename "$1") debs
    [[ -f $build/CPackConfig.cmake ]] || fail "no build in $build"
    [[ $(head -n 1 "$build/version.txt") == "$version" ]] || fail "$build is not a build of version $version"
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work.log" 2>&1 ||
        fail "cpack failed for $build: $(tail -n 5 "$work.log")"
    debs=("$work"/*.deb)
    (( ${#debs[@]} == 1 )) && [[ -f ${debs[0]} ]] || fail "cpack made no single .deb: $(tail -n 3 "$work.log")"
    [[ $(basename "${debs[0]}") == "${name}_${version}_"$2.deb ]] || fail "unexpected package name ${debs[0]}"
    mv "${debs[0]}" "$tmp/out/"
}
if wanted deb; then debian_package "$native" '*'; fi
if wanted deb-arm64; then debian_package "$arm64" arm64; fi

# The browser build: whatever the web preset put into its bin/ folder.
if wanted web; then
    folder=$name-$version-web
    [[ -f $web/index.html ]] || fail "no browser build in $web"
    mkdir "$tmp/work/$folder"
    cp -r "$web/." "$tmp/work/$folder/"
    fill "$root/packaging/web-readme.txt" "$tmp/work/$folder/README.txt"
    cp "$root/LICENSE" "$tmp/work/$folder/LICENSE.txt"
    normalize "$tmp/work/$folder"
    tar -C "$tmp/work" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        -cf - "$folder" | gzip -9 -n >"$tmp/out/$folder.tar.gz"
fi

(cd "$tmp/out" && sha256sum -- * >"$tmp/SHA256SUMS" && mv "$tmp/SHA256SUMS" SHA256SUMS)
chmod 0644 "$tmp/out"/*

# Into place: the old folder aside, the new one in, the old one gone.
[[ ! -e $out ]] || mv "$out" "$tmp/old"
if ! mv "$tmp/out" "$out"; then
    [[ ! -e $tmp/old ]] || mv "$tmp/old" "$out"
    fail "cannot move the new files to $out"
fi
trap - INT TERM
echo "dist: $out (version $version, time stamps $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')):"
(cd "$out" && ls -l --time-style=+ -- * | awk '{printf "  %9d  %s\n", $5, $NF}')
