# Screenshots and their shotcheck checks (sourced by lib.sh).

# e2e_shot WID FILE: screenshot of the window (the part on the screen) as
# 8-bit RGB PNG. FILE is relative to the work folder unless absolute.
e2e_shot() {
    local file=$2
    [[ $file == /* ]] || file=$E2E_DIR/$file
    timeout 10 import -window "$1" "PNG24:$file" >/dev/null 2>&1
}

# _e2e_check_words CHECK [WORD...]: sets E2E_WORDS to a shotcheck check's
# words: CHECK is one string of words separated by spaces ("only @NAME --rect
# 0,0,640,46"), any further WORDs are taken as they are (a file name with
# spaces, say). @NAME names a colour list by its file name, looked up beside
# this file and then in E2E_DATA_DIR, so that no path (which may hold spaces)
# ever goes through the split.
_e2e_check_words() {
    local words=() word dir
    read -ra words <<<"$1"
    shift
    E2E_WORDS=()
    for word in "${words[@]}"; do
        if [[ $word == @* && $word != */* ]]; then
            for dir in "$E2E_SOURCE_DIR" "$E2E_DATA_DIR"; do
                [[ -f $dir/${word#@} ]] && { word=@$dir/${word#@}; break; }
            done
            [[ $word == */* ]] || e2e_fail "no colour list ${word#@} in $E2E_SOURCE_DIR or $E2E_DATA_DIR"
        fi
        E2E_WORDS+=("$word")
    done
    E2E_WORDS+=("$@")
}

# e2e_check FILE CHECK [WORD...]: a shotcheck check on a screenshot (words as
# for _e2e_check_words); fails with shotcheck's reason.
e2e_check() {
    local file=$1
    shift
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    local why
    why=$("$E2E_TOOL" "$file" "${E2E_WORDS[@]}" 2>&1) || e2e_fail "screenshot $file: $why"
}

# e2e_holds FILE CHECK [WORD...]: status 0 when the shotcheck check holds on
# the screenshot, 1 when it does not (nothing printed).
e2e_holds() {
    local file=$1
    shift
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    "$E2E_TOOL" "$file" "${E2E_WORDS[@]}" >/dev/null 2>&1
}

# e2e_wait_shot WID FILE TIMEOUT CHECK [WORD...]: takes screenshots until one
# passes the shotcheck check (e.g. the first frame has been drawn); the last
# one stays in FILE.
e2e_wait_shot() {
    local wid=$1 file=$2 timeout=$3
    shift 3
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    local checker=$E2E_TOOL why="no screenshot could be taken" words=("${E2E_WORDS[@]}")
    _e2e_shot_passes() {
        e2e_running || _e2e_died "while waiting for a screenshot passing: ${words[*]}"
        e2e_shot "$wid" "$file" || return 1
        why=$("$checker" "$file" "${words[@]}" 2>&1)
    }
    e2e_poll "$timeout" _e2e_shot_passes || e2e_fail "no screenshot passed \"${words[*]}\" within $timeout s: $why"
}
