#!/usr/bin/env bash
# Run inside a pristine Debian root by ./dev test --in RELEASE --deb FILE:
# installs the package with apt (its Depends from this release's archive),
# then runs what it installed: the capture tool tells its version and
# renders a frame equal to the building machine's, and each program opens
# its window on an Xvfb display and ends with status 0 on Escape.
#
#   deb_check.sh PACKAGE.deb REFERENCE.png (glowpages' frame 200)
set -euo pipefail
deb=$1 reference=$2
fail() { echo "deb check: FAILED: $*"; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The package, and the tools that look at its windows.
apt-get install -y -qq --no-install-recommends "$deb" xvfb xdotool >/dev/null || fail "apt-get cannot install $deb"
name=$(dpkg-deb -f "$deb" Package)
echo "deb check: installed $(dpkg-query -W -f '${Package} ${Version} ${Architecture}' "$name") on $(. /etc/os-release; echo "$PRETTY_NAME")"
echo "deb check: Depends: $(dpkg-deb -f "$deb" Depends)"

"$name-capture" --version
"$name-capture" glowpages --frames 200 --png /tmp/frames >/dev/null || fail "$name-capture failed"
cmp -s /tmp/frames/glowpages-00200.png "$reference" || fail "glowpages frame 200 differs from the building machine's"
echo "deb check: $name-capture renders glowpages frame 200 as on the building machine"

Xvfb :71 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=:71
for i in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
for program in starwave glowwave glowpages noisetest; do
    "$name-$program" >/tmp/$program.log 2>&1 &
    pid=$!
    wid=""
    for i in $(seq 100); do
        wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$wid" ] || { kill "$pid" 2>/dev/null; fail "$name-$program showed no window: $(tail -n 2 /tmp/$program.log)"; }
    geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
    title=$(xdotool getwindowname "$wid")
    sleep 1
    xdotool windowfocus --sync "$wid" key Escape
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$name-$program ended with status $status after Escape"
    echo "deb check: $name-$program: window \"$title\" $geometry, status 0 on Escape"
done
echo "deb check: passed"
