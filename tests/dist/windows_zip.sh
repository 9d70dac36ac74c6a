#!/usr/bin/env bash
# A Windows zip as a user gets it: one folder NAME-VERSION-windows-ARCH with
# the four programs of that architecture and the intros' three screensavers
# (.scr), README.txt and LICENSE.txt (CRLF
# line ends, the version in the README), every entry stamped with the commit
# time. Unpacked into a folder whose path has spaces, one program runs from
# there under Wine: its window with the exact title shows a first frame, and
# Escape ends it with status 0.
#
#   windows_zip.sh [--arch x64|x86] --program NAME --title TITLE
source "$(dirname "$0")/dist_lib.sh"

program="" title=""
while (( $# )); do
    case $1 in
        --program) program=$2 ;;
        --title) title=$2 ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require program title
case $E2E_ARCH in
    x64) machine=8664 ;;
    x86) machine=014c ;;
esac

e2e_begin
e2e_need_commands unzip zipinfo od
dist_init
folder=$DIST_NAME-$DIST_VERSION-windows-$E2E_ARCH
dist_file "$folder.zip"
zip=$DIST_FILE

want=$(printf '%s\n' "$folder/" "$folder/"{LICENSE.txt,README.txt,glowpages.exe,glowpages.scr,glowwave.exe,glowwave.scr,noisetest.exe,starwave.exe,starwave.scr})
e2e_expect_eq "entries of $(basename "$zip")" "$(unzip -Z1 "$zip")" "$want"
if [[ -n $DIST_EPOCH ]]; then
    # DOS time stamps count in steps of 2 s; zip rounds an odd second up.
    stamp=$(TZ=UTC date -d "@$(( DIST_EPOCH + DIST_EPOCH % 2 ))" +%Y%m%d.%H%M%S)
    stamps=$(TZ=UTC zipinfo -T "$zip" | awk 'NF == 8 && /^[-d]/ {print $7}' | sort -u)
    e2e_expect_eq "time stamps in $(basename "$zip")" "$stamps" "$stamp"
fi

unpacked="$E2E_DIR/a folder with spaces/unpacked here"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked" || e2e_fail "unzip failed"
dir=$unpacked/$folder
for exe in "$dir"/*.exe "$dir"/*.scr; do
    offset=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
    got=$(od -An -tx2 -j $(( offset + 4 )) -N 2 "$exe" | tr -d ' ')
    e2e_expect_eq "PE machine of $(basename "$exe")" "$got" "$machine"
done
for text in README.txt LICENSE.txt; do
    lines=$(wc -l <"$dir/$text")
    crlf=$(grep -c $'\r$' "$dir/$text")
    e2e_expect_eq "$text lines ending in CRLF" "$crlf" "$lines"
done
grep -q "$DIST_VERSION" "$dir/README.txt" || e2e_fail "README.txt does not name the version $DIST_VERSION"
for name in starwave glowwave glowpages noisetest starwave.scr Install "Zoom 1 x 1" "Zoom 2 x 2" "Zoom 4 x 4" Escape "Windows XP"; do
    grep -q "$name" "$dir/README.txt" || e2e_fail "README.txt does not mention \"$name\""
done
grep -q "MIT License" "$dir/LICENSE.txt" || e2e_fail "LICENSE.txt is not the MIT licence"

# Started from its own folder, as a double click does.
e2e_xvfb 1024x768x24
e2e_wine_prefix
cd "$dir" || e2e_fail "cannot enter $dir"
e2e_start "${E2E_NO_ASLR[@]}" wine "$dir/$program.exe"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 nonblack
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
