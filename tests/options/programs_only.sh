#!/usr/bin/env bash
# A build of the programs and the capture tool alone, as someone without the
# test and benchmark libraries makes it: configured with GLOWTROS_TESTS and
# GLOWTROS_BENCH off where GoogleTest, Google Benchmark, libpng and help2man
# cannot be found, it must configure, build, and install the programs, the
# capture tool and everything but the capture tool's manual page, with only
# the shipped programs in bin/.
#
#   programs_only.sh SOURCE_DIR WORK_DIR
#
# What is hidden: GoogleTest and Google Benchmark by
# CMAKE_DISABLE_FIND_PACKAGE_* (a required find of either then stops the
# configure); every pkg-config module but SDL2's and libdeflate's by a
# PKG_CONFIG_LIBDIR of those two; help2man by a PATH of this machine's
# commands without it, with the system's own program folders ignored by
# find_program.
set -uo pipefail
src=$1 work=$2
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
rm -rf "$work"
mkdir -p "$work/path" "$work/pkgconfig"
for tool in /usr/bin/*; do
    [[ ${tool##*/} == help2man ]] || ln -s "$tool" "$work/path/"
done
for module in sdl2 libdeflate; do
    pc=$(pkg-config --variable=pcfiledir "$module")/$module.pc
    [[ -f $pc ]] || { echo "FAIL: no $module.pc on this machine"; exit 1; }
    ln -s "$pc" "$work/pkgconfig/"
done
hidden=(env PATH="$work/path" PKG_CONFIG_LIBDIR="$work/pkgconfig" PKG_CONFIG_PATH=)
"${hidden[@]}" sh -c 'command -v help2man' >/dev/null && fail "help2man is still on the PATH"
"${hidden[@]}" pkg-config --exists libpng && fail "libpng is still found by pkg-config"

build=$work/build
if ! "${hidden[@]}" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGLOWTROS_TESTS=OFF -DGLOWTROS_BENCH=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        "-DCMAKE_IGNORE_PATH=/usr/bin;/bin;/usr/sbin;/sbin;/usr/local/bin;/usr/local/sbin" >"$work/configure.log" 2>&1; then
    fail "the configure without the test libraries failed:"
    grep -A3 'CMake Error' "$work/configure.log" | head -n 12
    exit 1
fi
echo "ok   configured without GoogleTest, Google Benchmark, libpng and help2man"
if ! "${hidden[@]}" cmake --build "$build" -j 4 >"$work/build.log" 2>&1; then
    fail "the build failed:"
    grep -m5 -B2 -A3 'error\|FAILED' "$work/build.log"
    exit 1
fi
echo "ok   built"

# bin/ holds what ships and nothing else; no test or benchmark was built.
programs=$(sed -n '/^[a-z0-9]/p' "$src/programs/programs.txt" | sort | paste -sd ' ')
screensavers=$(sed -n '/^[a-z0-9]/p' "$src/programs/screensavers.txt")
want=$({ printf '%s\n' capture $programs; printf '%s-saver\n' $screensavers; } | sort | paste -sd ' ')
got=$(ls "$build/bin" | sort | paste -sd ' ')
[[ $got == "$want" ]] || fail "bin/ holds '$got', not '$want'"
for folder in test-bin bench-bin; do
    [[ ! -e $build/$folder ]] || fail "$folder/ was made: $(ls "$build/$folder" | paste -sd ' ')"
done
! grep -qE 'gtest|benchmark|libpng' "$build/build.ninja" || fail "build.ninja names a test library"
"$build/bin/capture" --list >/dev/null || fail "the capture tool does not run"

# The install: every file of the package's but the capture tool's page.
if ! "${hidden[@]}" cmake --install "$build" --prefix "$work/root" >"$work/install.log" 2>&1; then
    fail "the install failed: $(tail -n 3 "$work/install.log")"
else
    for p in capture $programs; do
        [[ -x $work/root/bin/glowtros-$p ]] || fail "glowtros-$p is not installed"
    done
    for p in $programs; do
        [[ -f $work/root/share/man/man1/glowtros-$p.1.gz ]] || fail "the manual page of glowtros-$p is not installed"
    done
    for p in $screensavers; do
        [[ -x $work/root/libexec/xscreensaver/glowtros-$p ]] || fail "the screensaver glowtros-$p is not installed"
    done
    [[ ! -e $work/root/share/man/man1/glowtros-capture.1.gz ]] ||
        fail "a manual page of the capture tool was installed without help2man"
fi
(( failed )) || { echo "ok   bin/ holds only what ships; installed"; rm -rf "$work"; }
exit "$failed"
