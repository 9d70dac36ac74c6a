#!/usr/bin/env bash
# The bin/ folders of the presets' builds hold what ships and nothing else:
# the programs, the intros' screensavers (NAME-saver) and the capture tool
# of the Linux builds, the programs' .exe files and the screensavers' .scr
# files of the Windows builds. Tests, their helpers and the benchmarks are
# in test-bin/ and bench-bin/ beside them.
#
#   shipped_folders.sh PROGRAMS_TXT SCREENSAVERS_TXT LINUX_BIN_DIR... -- WINDOWS_BIN_DIR...
set -uo pipefail
programs=$(sed -n '/^[a-z0-9]/p' "$1" | sort | paste -sd ' ')
screensavers=$(sed -n '/^[a-z0-9]/p' "$2" | sort | paste -sd ' ')
shift 2
failed=0
linux=1
for dir in "$@"; do
    if [[ $dir == -- ]]; then linux=""; continue; fi
    if [[ -n $linux ]]; then
        want=$({ printf '%s\n' capture $programs; printf '%s-saver\n' $screensavers; } | sort | paste -sd ' ')
    else
        want=$({ printf '%s.exe\n' $programs; printf '%s.scr\n' $screensavers; } | sort | paste -sd ' ')
    fi
    if [[ ! -d $dir ]]; then
        echo "FAIL: ${dir:-a folder not passed in} is not built"
        failed=1
        continue
    fi
    got=$(ls -A "$dir" | sort | paste -sd ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: $dir holds '$got', not '$want'"
        failed=1
    else
        echo "ok   $dir: $got"
    fi
done
exit "$failed"
