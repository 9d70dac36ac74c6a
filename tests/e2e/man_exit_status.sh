#!/usr/bin/env bash
# The exit statuses a manual page states are the program's own. The page's
# EXIT STATUS section, as man renders it, is read clause by clause (split
# at ";"); each clause names the case it is about by a phrase this script
# knows, and states a status (a leading number) or that the process ends
# by the signals it names. Every case is then made to happen and the status
# compared. A clause that names no known case fails, so that a new
# statement gets its check here; a known case the page no longer states
# fails too.
#
#   man_exit_status.sh --page FILE --program NAME [--title TITLE]
#
# --page: the manual page (FILE.1 or FILE.1.gz). --program: a native
# program of the build (capture, or a program; then --title, its window's).
#
# Cases of a program: "Escape" (the key in its window), "closing the window"
# (WM_DELETE_WINDOW), "no display" (DISPLAY unset). Of the capture tool:
# "every file was written" (a run writing one PNG file), "bad arguments"
# (frame 0), "a failed run" (a video into a missing folder), and a run
# "stopped by" each signal the clause names, which must end by that signal.
source "$(dirname "$0")/lib.sh"

e2e_options page= program= title= -- "$@"
e2e_require page program
[[ $program == capture || -n $title ]] || e2e_usage "--title is required for a program"

e2e_begin
e2e_need_commands man
[[ -f $page ]] || e2e_fail "no manual page $page (the build makes it)"
e2e_native "$program"
text=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" 2>&1 | sed 's/.\x08//g') || e2e_fail "man -l $page failed: $text"
section=$(awk '/^[^ \t]/ {on = ($0 == "EXIT STATUS"); next} on' <<<"$text" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
[[ -n $section ]] || e2e_fail "$page has no EXIT STATUS section"
e2e_log "EXIT STATUS: $section"

if [[ $program == capture ]]; then
    phrases=("every file was written" "bad arguments" "a failed run" "stopped by")
else
    phrases=("Escape" "closing the window" "no display")
fi
declare -A stated=()
IFS=';' read -ra clauses <<<"$section"
for clause in "${clauses[@]}"; do
    clause=${clause# } clause=${clause%.}
    known=""
    for phrase in "${phrases[@]}"; do
        [[ $clause == *"$phrase"* ]] || continue
        known=1
        if [[ $clause =~ ^([0-9]+)\  ]]; then
            stated[$phrase]=${BASH_REMATCH[1]}
        elif [[ $clause == *"ends by that signal"* ]]; then
            stated[$phrase]=$(grep -o 'SIG[A-Z]*' <<<"$clause" | paste -sd ' ')
        else
            e2e_fail "the clause \"$clause\" states no status"
        fi
    done
    [[ -n $known ]] || e2e_fail "the page states \"$clause\", a case this test does not know how to make"
done
for phrase in "${phrases[@]}"; do
    [[ -n ${stated[$phrase]:-} ]] || e2e_fail "the page states no exit status for \"$phrase\""
done

# expect PHRASE STATUS: the status of the case matches the page's.
expect() {
    [[ $2 == "${stated[$1]}" ]] || e2e_fail "\"$1\": exit status $2, the page says ${stated[$1]}"
    e2e_log "\"$1\": $2, as the page says"
}

if [[ $program != capture ]]; then
    e2e_xvfb 1024x768x24
    for phrase in "Escape" "closing the window"; do
        e2e_start "$E2E_PROGRAM"
        e2e_find_window "$title"
        e2e_wait_shot "$E2E_WID" shot.png 20 nonblack
        if [[ $phrase == Escape ]]; then e2e_key "$E2E_WID" Escape; else e2e_xclose "$E2E_WID"; fi
        e2e_wait_exit
        expect "$phrase" "$E2E_STATUS"
    done
    ( unset DISPLAY; exec timeout 20 "$E2E_PROGRAM" ) </dev/null >"$E2E_DIR/no_display.log" 2>&1
    expect "no display" $?
    exit 0
fi

out=$E2E_DIR/out
mkdir -p "$out"
run_capture() { timeout 60 "$E2E_PROGRAM" "$@" </dev/null >>"$E2E_DIR/capture.log" 2>&1; }
run_capture starwave --frames 1 --png "$out/ok"
expect "every file was written" $?
run_capture starwave --frames 0 --png "$out/bad"
expect "bad arguments" $?
run_capture starwave --frames 1-3 --video "$out/missing/a.mp4"
expect "a failed run" $?
# A long run, stopped once it is writing frames.
ended=()
for signal in ${stated["stopped by"]}; do
    rm -rf "$out/long"
    e2e_start "$E2E_PROGRAM" starwave --frames 1-100000 --png "$out/long"
    _e2e_writing() { compgen -G "$out/long/*.png" >/dev/null; }
    e2e_poll 20 _e2e_writing || e2e_fail "the capture tool wrote no frame within 20 s"
    kill -s "$signal" "$E2E_PID"
    e2e_wait_exit 20
    (( E2E_STATUS == 128 + $(kill -l "$signal") )) ||
        e2e_fail "stopped by $signal, the capture tool ended with status $E2E_STATUS, not by that signal"
    ended+=("$signal")
done
expect "stopped by" "${ended[*]}"
