#!/usr/bin/env bash
# The programs in a Windows zip as Windows and a user's unzip see them: every
# entry made on Unix with fixed modes (the folder 0755, each .exe and .scr 0755, so
# that it runs when unpacked with a Unix tool, the texts 0644); each program
# with a version resource that tells the release name and version (the
# numbers and the text), its file name, its summary from the registry and
# the licence's copyright line; its icon group still exactly the three
# images; and no debug sections.
#
#   windows_exes.sh --arch x64|x86
source "$(dirname "$0")/dist_lib.sh"

e2e_common_options "$@"
e2e_begin
objdump=${E2E_MINGW_TRIPLE[$E2E_ARCH]}-objdump
e2e_need_commands zipinfo unzip wrestool icotool python3 "$objdump"
dist_init
folder=$DIST_NAME-$DIST_VERSION-windows-$E2E_ARCH
dist_file "$folder.zip"
zip=$DIST_FILE
# The programs and the screensavers, each a file of its own.
files=(starwave.exe glowwave.exe glowpages.exe noisetest.exe starwave.scr glowwave.scr glowpages.scr)

# --- modes --------------------------------------------------------------------------
# zipinfo: MODE VERSION OS SIZE ... NAME; the mode counts only from a Unix zip.
modes=$(zipinfo "$zip" | awk 'NF >= 9 && $1 ~ /^[-d]/ {print $1, $3, $NF}')
want=$(unzip -Z1 "$zip" | while read -r entry; do
    case $entry in
        */) echo "drwxr-xr-x unx $entry" ;;
        *.exe | *.scr) echo "-rwxr-xr-x unx $entry" ;;
        *) echo "-rw-r--r-- unx $entry" ;;
    esac
done)
e2e_expect_eq "modes of the entries of $(basename "$zip")" "$modes" "$want"

unzip -q "$zip" -d "$E2E_DIR" || e2e_fail "unzip failed"
dir=$E2E_DIR/$folder

# --- version resources ---------------------------------------------------------------
# The numbers of the version: 0.1.0 and 0.1.0-dirty are both 0.1.0.0.
[[ $DIST_VERSION =~ ^([0-9]+)\.([0-9]+)\.([0-9]+) ]] || e2e_fail "version $DIST_VERSION is not X.Y.Z"
numbers=${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}.0
copyright=$(grep -m 1 '^Copyright ' "$DIST_SOURCE_DIR/LICENSE")
for file in "${files[@]}"; do
    p=${file%.*}
    exe=$dir/$file
    [[ -f $exe ]] || e2e_fail "$file is not in the zip"
    summary=$(sed -n "s/^#define ${p^^}_SUMMARY \"\(.*\)\"\$/\1/p" "$DIST_SOURCE_DIR/programs/program_summaries.h")
    [[ -n $summary ]] || e2e_fail "no summary of $p in programs/program_summaries.h"
    resources=$(wrestool -l "$exe" 2>&1) || e2e_fail "wrestool cannot read $file: $resources"
    grep -q -- "--type=16 --name=1 " <<<"$resources" || e2e_fail "$file has no version resource: $resources"
    got=$(wrestool -x --raw --type=16 --name=1 "$exe" | python3 "$DIST_SOURCE_DIR/tests/dist/version_resource.py") ||
        e2e_fail "$file: the version resource does not read: $got"
    e2e_expect_eq "version resource of $file" "$got" "$(cat <<EOT
FileVersion(fixed)=$numbers
ProductVersion(fixed)=$numbers
040904B0/ProductName=$DIST_NAME
040904B0/ProductVersion=$DIST_VERSION
040904B0/FileDescription=$summary
040904B0/FileVersion=$DIST_VERSION
040904B0/InternalName=$p
040904B0/OriginalFilename=$file
040904B0/LegalCopyright=$copyright
EOT
)"

    # The icon group beside it is still the three images of "IDI_MAIN".
    wrestool -x --type=14 --name=IDI_MAIN "$exe" >"$E2E_DIR/$p.ico" 2>/dev/null || e2e_fail "$file: no icon group IDI_MAIN"
    images=$(icotool -l "$E2E_DIR/$p.ico" |
        sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2\/\3/p' | paste -sd ' ')
    e2e_expect_eq "images of $file's icon group" "$images" "32x32/4 16x16/4 32x32/1"
    e2e_expect_eq "icon resources of $file" "$(grep -c -- '--type=3 ' <<<"$resources")" 3

    # --- debug sections -----------------------------------------------------------------
    sections=$("$objdump" -h "$exe") || e2e_fail "$objdump cannot read $file"
    debug=$(awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.debug/ {print $2}' <<<"$sections" | paste -sd ' ')
    [[ -z $debug ]] || e2e_fail "$file has debug sections: $debug"
    grep -q ' \.text ' <<<"$sections" || e2e_fail "objdump lists no .text section in $file: $sections"
done
