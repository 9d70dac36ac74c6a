# The build's files a test runs: native and arm64 programs, the tools, the
# Windows builds' .exe files and helpers (sourced by lib.sh).

# Sets E2E_PROGRAM to a native program or tool of the build; a missing one
# fails, since the same build made the test.
e2e_native() {
    E2E_PROGRAM=$E2E_BIN_DIR/$1
    E2E_RUN=()
    [[ -x $E2E_PROGRAM ]] || e2e_fail "$E2E_PROGRAM was not built"
}

# e2e_arm64 NAME: the same for the arm64 build, which runs under qemu-user:
# start it as `e2e_start "${E2E_RUN[@]}" "$E2E_PROGRAM"` (E2E_RUN is empty for a
# native program). Skipped, like the Windows builds, when that build is not
# there.
e2e_arm64() {
    [[ -n $E2E_ARM64_BIN_DIR ]] || e2e_skip "E2E_ARM64_BIN_DIR is empty: the arm64 build's folder was not passed in"
    E2E_PROGRAM=$E2E_ARM64_BIN_DIR/$1
    E2E_RUN=("$_e2e_root/tools/arm64/run")
    [[ -x $E2E_PROGRAM ]] || e2e_skip "$E2E_PROGRAM is not built (./dev build --arm64)"
    command -v qemu-aarch64-static >/dev/null || e2e_skip "qemu-aarch64-static is not installed"
}

# Sets E2E_TOOL to one of the build's tools: the capture tool, which ships
# beside the programs, or a test tool (shotcheck, xclose).
e2e_tool() {
    if [[ $1 == capture ]]; then E2E_TOOL=$E2E_BIN_DIR/$1; else E2E_TOOL=$E2E_TEST_BIN_DIR/$1; fi
    [[ -x $E2E_TOOL ]] || e2e_fail "$E2E_TOOL was not built"
}

# The preset that builds each Windows architecture, and its mingw-w64 tools'
# prefix.
declare -A E2E_WINDOWS_PRESET=([x64]=windows [x86]=windows32)
declare -A E2E_MINGW_TRIPLE=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)

# Sets E2E_EXE to a .exe of the Windows build of E2E_ARCH. That build is
# another preset's: when it is not there, the test is skipped and says how to
# make it (./dev test builds every preset first, and fails on a skip).
# e2e_windows_test_file NAME does the same for a test helper of that build
# (wmhelper.exe, ddraw_standin/ddraw.dll ...), in the test-bin folder beside
# its bin.
e2e_windows_exe() { _e2e_windows_file "$1" bin; }
e2e_windows_test_file() { _e2e_windows_file "$1" test-bin; }
_e2e_windows_file() {  # NAME bin|test-bin
    local var=E2E_WINDOWS_BIN_DIR_${E2E_ARCH^^} preset=${E2E_WINDOWS_PRESET[$E2E_ARCH]}
    local dir=${!var}
    [[ -n $dir ]] || e2e_skip "$var is empty: the build folder of the $preset preset was not passed in" \
        "(configure this build with 'cmake --preset native', or set WINDOWS_BIN_DIR / WINDOWS32_BIN_DIR)"
    [[ $2 == bin ]] || dir=$(dirname "$dir")/$2
    E2E_EXE=$dir/$1
    [[ -f $E2E_EXE ]] || e2e_skip "$E2E_EXE was not built (cmake --preset $preset && cmake --build --preset $preset)"
}
