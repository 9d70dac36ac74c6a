# Wine: the template prefix, this test's copy of it, its wineserver and
# desktop (sourced by lib.sh).

# Every Wine process of a test runs without address-space randomisation,
# where the system allows it (setarch -R; a container's seccomp profile may
# not). With it, a new Wine process now and then finds the fixed address of
# Windows' shared user data taken and ends before it has run ("err:virtual:
# virtual_alloc_first_teb wine: failed to map the shared user data:
# c0000018", STATUS_CONFLICTING_ADDRESSES): CreateProcess then fails with
# error 1359, and start.exe with "ShellExecuteEx failed: Internal error";
# about one start in 5,000, seen on busy machines where a run starts
# thousands. A Wine process's children inherit the setting.
E2E_NO_ASLR=()
setarch "$(uname -m)" -R true 2>/dev/null && E2E_NO_ASLR=(setarch "$(uname -m)" -R)

_e2e_wine_env() {
    export WINEARCH=win64 WINEDEBUG=-all WINE_D3D_CONFIG=csmt=0
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# Makes the template prefix once; a lock lets parallel tests wait for the one
# that makes it. The prefix is made without a display (with one, Wine shows
# configuration windows) and only a finished one is renamed into place. Its
# marker lists the installed Wine packages: a prefix made before Wine's
# 32-bit side was installed cannot run any program afterwards, so any change
# there (an upgrade too) makes a new one. A 64-bit prefix runs the .exe files
# of both architectures.
e2e_wine_template() {
    local template=$E2E_WINE_TEMPLATE version
    e2e_need_commands wine wineserver wineboot flock dpkg-query
    version=$("$_e2e_root/tools/wine/wine_packages.sh")
    [[ -n $version ]] || e2e_skip "no Wine package is installed (./dev installs them)"
    _e2e_template_ready() { [[ -f $template/.e2e-ready && $(<"$template/.e2e-ready") == "$version" ]]; }
    _e2e_template_ready && return 0
    mkdir -p "$(dirname "$template")" || e2e_fail "cannot make $(dirname "$template")"
    local lock
    exec {lock}>"$template.lock"
    flock -w 400 "$lock" || e2e_fail "waited too long for $template.lock"
    if ! _e2e_template_ready; then
        e2e_log "making the Wine prefix template $template (once, about 10 s)"
        rm -rf "$template" "$template.new"
        if ! ( _e2e_wine_env
               export WINEPREFIX=$template.new
               unset DISPLAY
               timeout 300 "${E2E_NO_ASLR[@]}" wineboot -i && timeout 120 wineserver -w ) >"$template.log" 2>&1; then
            WINEPREFIX=$template.new timeout 20 wineserver -k >/dev/null 2>&1
            e2e_fail "wineboot failed; see $template.log"
        fi
        _e2e_remove_server_dir "$template.new"
        echo "$version" >"$template.new/.e2e-ready"
        mv "$template.new" "$template" || e2e_fail "cannot rename $template.new"
    fi
    exec {lock}>&-
}

# Gives this test its own copy of the template prefix, the Wine environment
# and a persistent wineserver (windows then map in a fraction of a second),
# and keeps the prefix's desktop up for the whole test. Also sets
# E2E_WMHELPER.
#
# The wineserver closes a desktop one second after its last user other than
# the desktop's own process is gone, and that process (explorer) then quits;
# a test's Wine processes leave the desktop empty between them (before the
# program, between wmhelper calls), so each start would otherwise race the
# end of the last one's desktop. A hidden window (wmhelper hold) stays on
# the desktop from the start until the cleanup's wineserver -k, and the
# desktop with it. (A start Wine refuses before anything ran, see
# E2E_NO_ASLR above, is tried again: e2e_wm, _e2e_start_refused, wmhelper
# run.)
e2e_wine_prefix() {
    e2e_windows_test_file wmhelper.exe
    E2E_WMHELPER=$E2E_EXE
    e2e_wine_template
    _e2e_wine_env
    export WINEPREFIX=$E2E_DIR/prefix
    cp -a --reflink=auto "$E2E_WINE_TEMPLATE" "$WINEPREFIX" || e2e_fail "cannot copy the Wine prefix"
    rm -f "$WINEPREFIX/.e2e-ready"
    E2E_WINE=1
    wineserver -p </dev/null >>"$E2E_DIR/wineserver.log" 2>&1 || e2e_fail "wineserver did not start"
    # Wine's own start in this prefix comes first: its system processes
    # (services, plug and play, the desktop) and the libraries of this
    # architecture's side, which a 32-bit program loads as a second set,
    # read from disk the first time. On a busy machine that alone can take
    # tens of seconds; it is waited for here, within the test's deadline, so
    # that a program's own limits (a window within 30 s) count from a
    # running Wine.
    local hold=$E2E_DIR/hold.out
    "${E2E_NO_ASLR[@]}" wine "$E2E_WMHELPER" hold </dev/null >"$hold" 2>>"$E2E_DIR/wineserver.log" &
    E2E_EXTRA_PIDS+=($!)
    _e2e_holding() {
        grep -q '^ready' "$hold" 2>/dev/null && return 0
        _e2e_job_running "${E2E_EXTRA_PIDS[-1]}" ||
            e2e_fail "Wine did not start a $E2E_ARCH program in this prefix (wmhelper hold: $(tr -d '\r' <"$hold"))"
        return 1
    }
    e2e_poll "$E2E_DEADLINE" _e2e_holding ||
        e2e_fail "Wine did not start a $E2E_ARCH program in this prefix within $E2E_DEADLINE s (wmhelper hold)"
}
