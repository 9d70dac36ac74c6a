#!/usr/bin/env bash
# ./dev's own command line, where it must answer before building anything:
# help on stdout with status 0, and every refused command line one "dev: "
# line on stderr with status 2; and what it hands on: the capture tool run
# in the caller's folder, the release script stopped by Ctrl-C.
#
#   dev_commands.sh PATH/TO/dev PATH/TO/capture
#
# ./dev runs from a copy of its tree where nothing is built, with stand-ins
# for the package and build tools first on PATH. They log every call: a case
# that must answer at once fails if it installs or builds anything.
set -uo pipefail
dev=$1 capture=$2
src=$(cd "$(dirname "$dev")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL $*"
    failed=1
}

tree=$work/tree elsewhere=$work/elsewhere
mkdir -p "$tree/programs" "$tree/packaging" "$tree/build/native/bin" "$work/tools" "$elsewhere"
cp "$dev" "$tree/dev"
cp "$src/programs/programs.txt" "$src/programs/screensavers.txt" "$tree/programs/"
cp "$src/packaging/dist.sh" "$src/packaging/windows-readme.txt" "$tree/packaging/"
cp "$src/LICENSE" "$tree/"

# stand_in NAME [SHELL LINES]: a tool that logs its call, then runs the lines
# (by default it fails).
stand_in() {
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n%s\n' "$1" "$work" "${2:-exit 1}" >"$work/tools/$1"
    chmod +x "$work/tools/$1"
}
for tool in apt-get sudo dpkg dpkg-query cmake ctest ninja node wine zip; do stand_in "$tool"; done

# run_dev ARGS...: the tree's ./dev from another folder; its status in $got,
# its output in $work/out and $work/err, the tools it called in $work/calls.
run_dev() {
    : >"$work/calls"
    (cd "$elsewhere" && PATH="$work/tools:$PATH" "$tree/dev" "$@") >"$work/out" 2>"$work/err"
    got=$?
}
show() {
    sed 's/^/  stdout: /' "$work/out" | head -5
    sed 's/^/  stderr: /' "$work/err" | head -5
    sed 's/^/  called: /' "$work/calls" | head -5
}

# args | status | a stdout line (grep pattern; "" for no output) | the one stderr line ("" for none)
cases=(
    "help|0|^  ./dev help |"
    "-h|0|^  ./dev help |"
    "--help|0|^  ./dev help |"
    "bogus|2||^dev: unknown command 'bogus'"
    "run|2||^dev: no program given; usage: ./dev run PROGRAM"
    "run nosuch|2||^dev: unknown program 'nosuch'; usage: ./dev run PROGRAM"
    "run starwave --fast|2||^dev: unexpected '--fast'; usage: ./dev run PROGRAM"
    "run starwave --windows more|2||^dev: unexpected '--windows more'"
    "build extra|2||^dev: 'build' takes no arguments, not 'extra'"
    "test --fast|2||^dev: 'test' takes no arguments, not '--fast'"
    "check now|2||^dev: 'check' takes no arguments, not 'now'"
    "dist now|2||^dev: 'dist' takes no arguments"
    "bench x y|2||^dev: 'bench' takes no arguments, not 'x y'"
    "pictures x|2||^dev: 'pictures' takes no arguments"
    "golden x|2||^dev: 'golden' takes no arguments"
    "web 80 81|2||^dev: unexpected '81'; usage: ./dev web \[PORT|--build-only\]"
    "web --build-only 8000|2||^dev: unexpected '8000'"
    "web 65536|2||^dev: bad port '65536'; usage: ./dev web"
    "web http|2||^dev: bad port 'http'"
    "web -1|2||^dev: bad port '-1'"
    "capture --help|0|^usage: ./dev capture PROGRAM|"
    "capture -h|0|^usage: ./dev capture PROGRAM|"
)
for c in "${cases[@]}"; do
    IFS='|' read -r args status out_pattern err_pattern <<<"$c"
    # shellcheck disable=SC2086  # the arguments are words
    run_dev $args
    problem=""
    (( got == status )) || problem+=" status $got, not $status;"
    if [[ -z $out_pattern ]]; then
        [[ ! -s $work/out ]] || problem+=" stdout not empty;"
    else
        grep -q -- "$out_pattern" "$work/out" || problem+=" stdout has no line '$out_pattern';"
    fi
    if [[ -z $err_pattern ]]; then
        [[ ! -s $work/err ]] || problem+=" stderr not empty;"
    else
        (( $(wc -l <"$work/err") == 1 )) || problem+=" stderr is not one line;"
        grep -q -- "$err_pattern" "$work/err" || problem+=" stderr does not match '$err_pattern';"
    fi
    [[ ! -s $work/calls ]] || problem+=" it installed or built something;"
    if [[ -n $problem ]]; then
        fail "./dev $args:$problem"
        show
    else
        echo "ok   ./dev $args"
    fi
done

# The help fits 80 columns and names the registry's programs, in its order.
run_dev help
registry=$("$capture" --list | awk '{ printf "%s%s", sep, $1; sep = " " }')
wide=$(awk 'length > 80' "$work/out")
[[ -z $wide ]] || fail "./dev help: lines over 80 columns: $wide"
grep -qx "PROGRAM is one of: $registry" "$work/out" || fail "./dev help does not name the programs '$registry'"

# The capture help of ./dev's own, before the tool is built: every option it
# names is the tool's, and its examples run (here with the built tool).
run_dev capture --help
cp "$work/out" "$work/own_help"
"$capture" --help >"$work/tool_help"
problem=""
for option in $(grep -o -- '--[a-z]*' "$work/own_help" | sort -u); do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$work/tool_help" || problem+=" it names $option, which the tool has not;"
done
grep -q "one of: $registry)" "$work/own_help" || problem+=" it does not name the programs '$registry';"
examples=0
while read -r -a example; do
    mkdir "$work/example"
    (cd "$work/example" && "$capture" "${example[@]:2}") >/dev/null 2>"$work/example_err" ||
        problem+=" '${example[*]}' fails: $(head -n 1 "$work/example_err");"
    rm -rf "$work/example"
    (( ++examples ))
done < <(grep '^  \./dev capture ' "$work/own_help")
(( examples >= 2 )) || problem+=" it shows $examples examples;"
if [[ -n $problem ]]; then
    fail "./dev capture --help before the tool is built:$problem"
else
    echo "ok   ./dev capture --help before the tool is built ($examples examples run)"
fi

# Once built, the tool's own help, and still nothing is built first.
ln -s "$capture" "$tree/build/native/bin/capture"
run_dev capture --help
if (( got != 0 )) || ! cmp -s "$work/out" "$work/tool_help" || [[ -s $work/calls ]]; then
    fail "./dev capture --help with the tool built: status $got, not the tool's help, or it built something"
    show
else
    echo "ok   ./dev capture --help with the tool built"
fi

# From another folder, relative paths are that folder's. Packages are
# reported installed and the build is a stand-in that does nothing.
stand_in dpkg-query "echo 'install ok installed'"
stand_in cmake "exit 0"
run_dev capture noisetest --frames 1-2 --png out --video out.gif
pngs=("$elsewhere"/out/noisetest-*.png)
if (( got != 0 )) || (( ${#pngs[@]} != 2 )) || [[ ! -s $elsewhere/out.gif ]] ||
   [[ -e $tree/out || -e $tree/out.gif ]] || grep -qv '^\(dpkg-query\|cmake\) ' "$work/calls"; then
    fail "./dev capture from another folder: status $got, not its 2 PNG files and GIF there, or wrote into the tree"
    show
    ls "$elsewhere" "$tree" | sed 's/^/  files: /'
else
    echo "ok   ./dev capture from another folder writes there"
fi

# Running a program, the capture tool or the pictures builds only what it
# runs: one `cmake --build` of the preset with those targets (cmake is still
# the stand-in that does nothing; with no display the run stops after it).
builds=(
    "run starwave|cmake --build --preset native --target starwave"
    "run noisetest --windows32|cmake --build --preset windows32 --target noisetest"
    "capture starwave --frames 1 --png out|cmake --build --preset native --target capture"
    "pictures|cmake --build --preset native --target capture"
    "check|cmake --build --preset native"
)
for c in "${builds[@]}"; do
    IFS='|' read -r args want <<<"$c"
    # shellcheck disable=SC2086  # the arguments are words
    DISPLAY="" run_dev $args
    built=$(grep '^cmake --build' "$work/calls")
    if [[ $built != "$want" ]]; then
        fail "./dev $args builds '${built//$'\n'/; }', not only '$want'"
        show
    else
        echo "ok   ./dev $args builds only its target"
    fi
done

# Ctrl-C during ./dev dist, while the first zip is being made: status 130, a
# line saying so, dist/ as it was and no temporary folder left. The builds
# are stand-ins: a native build folder's two files and four tiny PE files
# for each Windows build.
pe() {  # FILE MACHINE: a file with the PE signature and that machine field
    { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\0\0\0PE\0\0'; printf '%b' "$2"; } >"$1"
}
printf 'CMAKE_PROJECT_NAME:STATIC=glowtros\n' >"$tree/build/native/CMakeCache.txt"
echo 0.1.0 >"$tree/build/native/version.txt"
echo 1700000000 >"$tree/build/native/source_date_epoch.txt"
mkdir -p "$tree/build/windows/bin" "$tree/build/windows32/bin" "$tree/dist"
while read -r name; do
    pe "$tree/build/windows/bin/$name.exe" '\x64\x86'
    pe "$tree/build/windows32/bin/$name.exe" '\x4c\x01'
done < <(sed -n '/^[a-z0-9]/p' "$tree/programs/programs.txt")
while read -r name; do
    pe "$tree/build/windows/bin/$name.scr" '\x64\x86'
    pe "$tree/build/windows32/bin/$name.scr" '\x4c\x01'
done < <(sed -n '/^[a-z0-9]/p' "$tree/programs/screensavers.txt")
echo "the release before" >"$tree/dist/old.zip"
# zip as it is: on SIGINT a message and status 9.
stand_in zip "trap 'kill \$!; printf \"\\n\\nzip error: Interrupted (aborting)\\n\" >&2; exit 9' INT
touch '$work/zip_started'
sleep 60 & wait"
: >"$work/calls"
set -m  # ./dev in a process group of its own, as a terminal starts it, SIGINT not ignored
(cd "$elsewhere" && PATH="$work/tools:$PATH" exec "$tree/dev" dist) >"$work/out" 2>"$work/err" &
pid=$!
set +m
for (( i = 0; i < 200; ++i )); do
    [[ -e $work/zip_started ]] && break
    sleep 0.1
done
kill -INT -- -"$pid" 2>/dev/null
wait "$pid"
got=$?
left=$(cd "$tree" && find dist .dist* -print 2>/dev/null | sort | tr '\n' ' ')
if [[ ! -e $work/zip_started ]] || (( got != 130 )) || [[ $left != "dist dist/old.zip " ]] ||
   [[ $(cat "$tree/dist/old.zip") != "the release before" ]] ||
   [[ $(cat "$work/err") != "dist: interrupted; $tree/dist is as it was" ]]; then
    fail "Ctrl-C during ./dev dist: status $got, left '$left'"
    show
else
    echo "ok   Ctrl-C during ./dev dist"
fi

# ./dev test runs every group (native, sanitizer, arm64) whatever the ones
# before gave, reports each, and fails if any failed. Packages, node modules,
# builds and the release files are stand-ins that do nothing; ctest logs its
# call and fails for the preset named in $work/failing.
stand_in npm "exit 0"
printf '#!/bin/sh\nexit 0\n' >"$tree/packaging/dist.sh"
stand_in ctest "case \" \$* \" in *\" --preset \$(cat '$work/failing') \"*) exit 8 ;; esac"
# the preset that fails | status | the report's lines
groups=(
    "none|0|native passed;sanitizer passed;arm64 passed"
    "native|1|native FAILED;sanitizer passed;arm64 passed"
    "sanitize|1|native passed;sanitizer FAILED;arm64 passed"
    "arm64|1|native passed;sanitizer passed;arm64 FAILED"
)
for c in "${groups[@]}"; do
    IFS='|' read -r failing status report <<<"$c"
    echo "$failing" >"$work/failing"
    run_dev test
    problem=""
    (( got == status )) || problem+=" status $got, not $status;"
    presets=$(sed -n 's/^ctest .*--preset \([a-z0-9]*\).*/\1/p' "$work/calls" | paste -sd ' ')
    [[ $presets == "native sanitize arm64" ]] || problem+=" ctest ran for '$presets';"
    IFS=';' read -ra lines <<<"$report"
    for line in "${lines[@]}"; do
        grep -qE "^  ${line% *} +${line##* } in [0-9]+ s\$" "$work/out" || problem+=" no line '$line';"
    done
    if [[ -n $problem ]]; then
        fail "./dev test with $failing failing:$problem"
        show
    else
        echo "ok   ./dev test with $failing failing runs and reports every group"
    fi
done
exit "$failed"
