#!/usr/bin/env bash
# The arm64 Debian package beside the amd64 one: architecture arm64, the same
# files, programs built for AArch64, Depends from shlibdeps over the arm64
# libraries (the same library packages as the amd64 package's, each with a
# minimum version), the same time stamps. Extracted into a temporary root,
# its capture tool, run under qemu-user, tells the version and renders the
# same frame as the x86-64 build's.
#
#   deb_arm64.sh
source "$(dirname "$0")/dist_lib.sh"

e2e_common_options "$@"
e2e_begin
e2e_need_commands dpkg dpkg-deb readelf qemu-aarch64-static
dist_init
n=$DIST_NAME
dist_file "${n}_${DIST_VERSION}_$(dpkg --print-architecture).deb"
native_deb=$DIST_FILE
dist_file "${n}_${DIST_VERSION}_arm64.deb"
deb=$DIST_FILE

field() { dpkg-deb -f "$1" "$2"; }
e2e_expect_eq Architecture "$(field "$deb" Architecture)" arm64
for f in Package Version Recommends Section Description; do
    e2e_expect_eq "$f as in the amd64 package" "$(field "$deb" $f)" "$(field "$native_deb" $f)"
done
listing() { dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time --numeric-owner | awk '{print $2, $4, $5, $NF}' | sort; }
e2e_expect_eq "files, owners and time stamps as in the amd64 package" "$(listing "$deb")" "$(listing "$native_deb")"

packages() { tr ',' '\n' <<<"$1" | awk '{print $1}' | sort -u; }
depends=$(field "$deb" Depends)
e2e_expect_eq "packages in Depends ($depends)" "$(packages "$depends")" "$(packages "$(field "$native_deb" Depends)")"
while read -r dep; do
    [[ $dep =~ ^[a-z0-9.+-]+\ \(\>=\ [^\)]+\)$ ]] || e2e_fail "Depends entry \"$dep\" has no minimum version"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')

root=$E2E_DIR/root
dpkg-deb -x "$deb" "$root" || e2e_fail "dpkg-deb -x failed"
for bin in "$root"/usr/bin/*; do
    machine=$(readelf -h "$bin" | sed -n 's/^ *Machine: *//p')
    e2e_expect_eq "machine of ${bin#"$root"}" "$machine" AArch64
done

capture=$root/usr/bin/$n-capture
run=$DIST_SOURCE_DIR/tools/arm64/run
e2e_expect_eq "$n-capture --version" "$("$run" "$capture" --version)" "$n-capture ($n) $DIST_VERSION"
"$run" "$capture" glowpages --frames 200 --png "$E2E_DIR/installed" >/dev/null || e2e_fail "$n-capture failed"
e2e_native capture
"$E2E_PROGRAM" glowpages --frames 200 --png "$E2E_DIR/built" >/dev/null || e2e_fail "the build's capture failed"
cmp "$E2E_DIR/installed/glowpages-00200.png" "$E2E_DIR/built/glowpages-00200.png" ||
    e2e_fail "the arm64 package's capture tool renders frame 200 unlike the x86-64 build's"
