#!/usr/bin/env bash
# The Debian package: its control fields (name, version, architecture,
# Depends exactly the packages of the libraries its programs load, each with
# a version from shlibdeps; ffmpeg recommended), its files (installed names
# with the release name as prefix, owned by root, stamped with the commit
# time, none of them a file of an installed package), the changelog (one
# entry for this version at the commit's time) and the compressed README,
# the desktop entries (valid, each naming an installed command and the icon,
# with keywords), the icons (each
# size from the icon's own images, enlarged by whole factors), and the same
# file list from `cmake --install` on its own (the intros' screensavers in
# xscreensaver's folder). Then the package is extracted
# into a temporary root, and its capture tool, run from there, tells the
# version and renders the same frame as the build's.
#
#   deb_package.sh --build NATIVE_BUILD_DIR
source "$(dirname "$0")/dist_lib.sh"

build=""
while (( $# )); do
    case $1 in
        --build) build=$2 ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require build

e2e_begin
e2e_need_commands dpkg dpkg-deb desktop-file-validate icotool readelf ldd cmake gzip
dist_init
arch=$(dpkg --print-architecture)
dist_file "${DIST_NAME}_${DIST_VERSION}_$arch.deb"
deb=$DIST_FILE
n=$DIST_NAME
# The programs the package must hold, written out as the test's own
# expectation; the installed capture tool's --list is checked against it.
programs=(starwave glowwave glowpages noisetest)
screensavers=(starwave glowwave glowpages)
icon_sizes=(16 32 48 64 128 256)

field() { dpkg-deb -f "$deb" "$1"; }
e2e_expect_eq Package "$(field Package)" "$n"
e2e_expect_eq Version "$(field Version)" "$DIST_VERSION"
e2e_expect_eq Architecture "$(field Architecture)" "$arch"
e2e_expect_eq Recommends "$(field Recommends)" ffmpeg
[[ -n $(field Maintainer) && -n $(field Description) ]] || e2e_fail "no Maintainer or Description"

# Debian's name for the changelog of a native package (a version without a
# Debian revision), and of one with a revision, as a -dirty version is read.
[[ $DIST_VERSION == *-* ]] && changelog=changelog.Debian.gz || changelog=changelog.gz

# --- files ----------------------------------------------------------------------
want=$(
    for p in capture "${programs[@]}"; do echo "./usr/bin/$n-$p"; done
    for p in "${screensavers[@]}"; do echo "./usr/libexec/xscreensaver/$n-$p"; done
    for p in "${programs[@]}"; do echo "./usr/share/applications/$n-$p.desktop"; done
    echo "./usr/share/doc/$n/README.md.gz"
    echo "./usr/share/doc/$n/copyright"
    echo "./usr/share/doc/$n/$changelog"
    for p in capture "${programs[@]}"; do echo "./usr/share/man/man1/$n-$p.1.gz"; done
    echo "./usr/share/metainfo/invalid.users.$n.metainfo.xml"
    for s in "${icon_sizes[@]}"; do echo "./usr/share/icons/hicolor/${s}x$s/apps/$n.png"; done)
listing=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time --numeric-owner)
e2e_expect_eq "files of the package" "$(awk '/^-/ {print $NF}' <<<"$listing" | sort)" "$(sort <<<"$want")"
e2e_expect_eq "owners" "$(awk '{print $2}' <<<"$listing" | sort -u)" "0/0"
if [[ -n $DIST_EPOCH ]]; then
    e2e_expect_eq "time stamps" "$(awk '{print $4, $5}' <<<"$listing" | sort -u)" \
        "$(TZ=UTC date -d "@$DIST_EPOCH" '+%Y-%m-%d %H:%M:%S')"
fi
while read -r path; do
    owner=$(dpkg -S "${path#.}" 2>/dev/null | cut -d: -f1 | grep -vx "$n")
    [[ -z $owner ]] || e2e_fail "${path#.} is already a file of an installed package: $owner"
done <<<"$want"

# `cmake --install` on its own installs the same files.
DESTDIR=$E2E_DIR/install cmake --install "$build" --prefix /usr >"$E2E_DIR/install.log" 2>&1 ||
    e2e_fail "cmake --install failed: $(tail -n 3 "$E2E_DIR/install.log")"
e2e_expect_eq "files of cmake --install" "$(cd "$E2E_DIR/install" && find . -type f | sort)" "$(sort <<<"$want")"

root=$E2E_DIR/root
dpkg-deb -x "$deb" "$root" || e2e_fail "dpkg-deb -x failed"

# --- changelog and README ---------------------------------------------------------------
# One entry for this version, by the package's maintainer at the commit's time;
# a -dirty build's is not for a release.
[[ $DIST_VERSION == *-dirty ]] && distribution=UNRELEASED || distribution=unstable
entry=$(gzip -dc "$root/usr/share/doc/$n/$changelog") || e2e_fail "$changelog is not gzip data"
e2e_expect_eq "changelog's first line" "$(head -n 1 <<<"$entry")" "$n ($DIST_VERSION) $distribution; urgency=medium"
trailer=$(grep '^ -- ' <<<"$entry")
if [[ -n $DIST_EPOCH ]]; then
    e2e_expect_eq "changelog's trailer line" "$trailer" " -- $(field Maintainer)  $(LC_ALL=C date -u -R -d "@$DIST_EPOCH")"
fi
gzip -dc "$root/usr/share/doc/$n/README.md.gz" | cmp -s - "$DIST_SOURCE_DIR/README.md" ||
    e2e_fail "README.md.gz is not the README compressed"

# --- Depends ----------------------------------------------------------------------
# The package of every library the programs need (their NEEDED entries), by
# the path the dynamic linker finds for it and dpkg's file lists.
package_of() {  # PATH
    local candidate owner
    for candidate in "$1" "$(readlink -f "$1")" "/usr$1" "${1#/usr}"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1)
        [[ -n $owner ]] && { echo "${owner%%:*}"; return; }
    done
    e2e_fail "no installed package has $1"
}
needed=$(for bin in "$root"/usr/bin/*; do
    resolved=$(ldd "$bin") || e2e_fail "ldd $bin failed"
    grep -q 'not found' <<<"$resolved" && e2e_fail "$bin: a library is missing: $resolved"
    readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r lib; do
        path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}' <<<"$resolved")
        [[ -n $path ]] || e2e_fail "ldd does not resolve $lib for $bin"
        package_of "$path"
    done
done | sort -u)
depends=$(field Depends)
e2e_expect_eq "packages in Depends ($depends)" "$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort -u)" "$needed"
while read -r dep; do
    [[ $dep =~ ^[a-z0-9.+-]+\ \(\>=\ [^\)]+\)$ ]] || e2e_fail "Depends entry \"$dep\" has no minimum version"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')

# --- desktop entries ----------------------------------------------------------------
for p in "${programs[@]}"; do
    entry=$root/usr/share/applications/$n-$p.desktop
    why=$(desktop-file-validate "$entry" 2>&1) && [[ -z $why ]] || e2e_fail "$entry: $why"
    value() { sed -n "s/^$1=//p" "$entry"; }
    e2e_expect_eq "$p.desktop Type" "$(value Type)" Application
    e2e_expect_eq "$p.desktop Name" "$(value Name)" "$p"
    e2e_expect_eq "$p.desktop Exec" "$(value Exec)" "$n-$p"
    e2e_expect_eq "$p.desktop Icon" "$(value Icon)" "$n"
    e2e_expect_eq "$p.desktop Terminal" "$(value Terminal)" false
    [[ $(value Keywords) =~ ^[^\;]+(\;[^\;]+)*\;$ ]] || e2e_fail "$p.desktop has no keywords: \"$(value Keywords)\""
    [[ -x $root/usr/bin/$n-$p ]] || e2e_fail "$p.desktop runs $n-$p, which the package does not install"
done

# --- icons ----------------------------------------------------------------------------
# The reference: the .ico that make_icon makes for the Windows programs (whose
# images the Wine tests find on the window), each image enlarged by a whole
# factor, every pixel a square block (shotcheck --enlarged).
make_icon=$build/tool-bin/make_icon
[[ -x $make_icon ]] || e2e_fail "$make_icon was not built"
"$make_icon" "$DIST_SOURCE_DIR/resources/icon.txt" "$E2E_DIR/main.ico" || e2e_fail "make_icon failed"
mkdir "$E2E_DIR/ico"
icotool -x -o "$E2E_DIR/ico" "$E2E_DIR/main.ico" || e2e_fail "icotool failed"
e2e_tool shotcheck
for s in "${icon_sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${s}x$s/apps/$n.png
    e2e_expect_eq "size of the ${s}x$s icon" "$(od -An -tx1 -j 16 -N 8 "$png" | tr -d ' \n')" "$(printf '%08x%08x' "$s" "$s")"
    (( s % 32 == 0 )) && base=32 || base=16
    reference=$(ls "$E2E_DIR"/ico/*_${base}x${base}x4.png)
    why=$("$E2E_TOOL" --enlarged "$png" "$reference" 2>&1) ||
        e2e_fail "the ${s}x$s icon is not the ${base}x$base image enlarged $(( s / base )) times: ${why#shotcheck: }"
done

# --- the installed capture tool ----------------------------------------------------------
capture=$root/usr/bin/$n-capture
e2e_expect_eq "$n-capture --version" "$("$capture" --version)" "$n-capture ($n) $DIST_VERSION"
listed=$("$capture" --list | awk '{print $1}' | paste -sd ' ')
e2e_expect_eq "$n-capture --list" "$listed" "${programs[*]}"
"$capture" glowpages --frames 200 --png "$E2E_DIR/installed" >/dev/null || e2e_fail "$n-capture failed"
e2e_native capture
"$E2E_PROGRAM" glowpages --frames 200 --png "$E2E_DIR/built" >/dev/null || e2e_fail "the build's capture failed"
cmp "$E2E_DIR/installed/glowpages-00200.png" "$E2E_DIR/built/glowpages-00200.png" ||
    e2e_fail "the installed capture tool renders frame 200 unlike the build's"
e2e_check "$E2E_DIR/installed/glowpages-00200.png" nonblack
