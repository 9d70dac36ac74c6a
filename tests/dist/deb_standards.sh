#!/usr/bin/env bash
# The Debian package as Debian's own tools judge it:
#   - lintian finds no error and no warning at its default level; it runs at
#     the pedantic level, and the info tags that Debian's packages are held
#     to (hardening, stripped sections, desktop keywords) must not show
#     either;
#   - every text of usr/share/doc over 4 kB is compressed (the licence aside);
#   - each command has a manual page, which man and groff render without a
#     warning and which names the command and the version;
#   - the AppStream listing validates (appstreamcli validate-tree, which
#     reads the desktop entries too, with no error and no warning) and lists
#     this version with the commit's date, the four desktop entries, the
#     commands, and for each program a screenshot: the web bundle's picture
#     of it, at that picture's size.
#
#   deb_standards.sh
source "$(dirname "$0")/dist_lib.sh"

e2e_common_options "$@"
e2e_begin
e2e_need_commands lintian appstreamcli man groff python3 dpkg-deb gzip tar
dist_init
arch=$(dpkg --print-architecture)
dist_file "${DIST_NAME}_${DIST_VERSION}_$arch.deb"
deb=$DIST_FILE
dist_file "$DIST_NAME-$DIST_VERSION-web.tar.gz"
web=$DIST_FILE
n=$DIST_NAME
root=$E2E_DIR/root
dpkg-deb -x "$deb" "$root" || e2e_fail "dpkg-deb -x failed"

# --- lintian ----------------------------------------------------------------------------
# (It warns when it runs as root, as CI does; that line is no tag.)
status=0
lintian --fail-on error,warning -EvIL +pedantic "$deb" >"$E2E_DIR/lintian.txt" 2>&1 || status=$?
tags=$(grep -E '^[EWIPX]: ' "$E2E_DIR/lintian.txt" || true)
[[ -z $tags ]] || e2e_log "lintian: $tags"
(( status == 0 )) || e2e_fail "lintian fails the package (status $status): $(cat "$E2E_DIR/lintian.txt")"
held=$(grep -E '^[IP]: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section|desktop-entry-lacks-[a-z-]+-entry|no-manual-page)( |$)' \
    <<<"$tags" || true)
[[ -z $held ]] || e2e_fail "lintian: $held"

# --- documentation --------------------------------------------------------------------------
while read -r file; do
    e2e_fail "${file#"$root"} is over 4 kB and not compressed"
done < <(find "$root/usr/share/doc" -type f -size +4096c ! -name '*.gz' ! -name copyright)

# --- manual pages ---------------------------------------------------------------------------
for bin in "$root"/usr/bin/*; do
    command=$(basename "$bin")
    page=$root/usr/share/man/man1/$command.1.gz
    [[ -f $page ]] || e2e_fail "$command has no manual page $page"
    gzip -t "$page" || e2e_fail "$page is not gzip data"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$E2E_DIR/$command.txt" 2>"$E2E_DIR/$command.man-warnings" ||
        e2e_fail "man -l $page failed: $(cat "$E2E_DIR/$command.man-warnings")"
    [[ ! -s $E2E_DIR/$command.man-warnings ]] || e2e_fail "man warns on $command.1: $(cat "$E2E_DIR/$command.man-warnings")"
    warnings=$(gzip -dc "$page" | groff -ww -man -Tutf8 -z 2>&1)
    [[ -z $warnings ]] || e2e_fail "groff -ww warns on $command.1: $warnings"
    text=$(sed 's/.\x08//g' "$E2E_DIR/$command.txt")
    name_line=$(awk 'found {print; exit} /^NAME$/ {found = 1}' <<<"$text")
    [[ $name_line =~ ^\ +$command\ +-\ +[a-z] ]] || e2e_fail "$command.1's NAME line is \"$name_line\""
    grep -q "$n $DIST_VERSION" <<<"$text" || e2e_fail "$command.1 does not name the version $DIST_VERSION"
done

# --- AppStream ------------------------------------------------------------------------------
status=0
appstreamcli validate-tree --no-net --explain "$root" >"$E2E_DIR/appstream.txt" 2>&1 || status=$?
(( status == 0 )) || e2e_fail "appstreamcli validate-tree fails (status $status): $(cat "$E2E_DIR/appstream.txt")"
! grep -qE '^ *[EW]: ' "$E2E_DIR/appstream.txt" || e2e_fail "appstreamcli: $(cat "$E2E_DIR/appstream.txt")"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
(( ${#metainfo[@]} == 1 )) && [[ -f ${metainfo[0]} ]] || e2e_fail "not one AppStream file in usr/share/metainfo"
mkdir "$E2E_DIR/web"
tar -xzf "$web" -C "$E2E_DIR/web" --strip-components=1 || e2e_fail "cannot unpack $web"
date=$([[ -n $DIST_EPOCH ]] && TZ=UTC date -d "@$DIST_EPOCH" +%Y-%m-%d || true)
python3 - "${metainfo[0]}" "$root" "$E2E_DIR/web" "$DIST_VERSION" "$date" "$n" >"$E2E_DIR/listing.txt" 2>&1 <<'PY' ||
import os, struct, sys
import xml.etree.ElementTree as ET
path, root, web, version, date, name = sys.argv[1:]
programs = ["starwave", "glowwave", "glowpages", "noisetest"]
c = ET.parse(path).getroot()
faults = []
def expect(what, got, want):
    if got != want:
        faults.append(f"{what}: {got!r}, expected {want!r}")
expect("file name", os.path.basename(path), c.findtext("id") + ".metainfo.xml")
expect("name", c.findtext("name"), name)
releases = [(r.get("version"), r.get("date")) for r in c.findall("releases/release")]
# Outside git there is no commit date to compare with.
want_date = date or (releases[0][1] if releases else None)
expect("releases", releases, [(version, want_date)])
expect("launchables", [l.text for l in c.findall("launchable[@type='desktop-id']")],
       [f"{name}-{p}.desktop" for p in programs])
for l in c.findall("launchable"):
    if not os.path.isfile(f"{root}/usr/share/applications/{l.text}"):
        faults.append(f"launchable {l.text} is not an installed desktop entry")
expect("commands", sorted(b.text for b in c.findall("provides/binary")), sorted(os.listdir(f"{root}/usr/bin")))
if c.find("content_rating") is None:
    faults.append("no content rating")
shots = c.findall("screenshots/screenshot")
expect("screenshots", len(shots), len(programs))
for p, shot in zip(programs, shots):
    image = shot.find("image")
    url = image.text or ""
    if not (url.startswith("https://") and url.endswith(f"/pictures/{p}.png")):
        faults.append(f"{p}'s screenshot is {url}, not the web bundle's pictures/{p}.png")
    with open(f"{web}/pictures/{p}.png", "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    expect(f"{p}'s screenshot size", (image.get("width"), image.get("height")), (str(width), str(height)))
print("\n".join(faults))
sys.exit(1 if faults else 0)
PY
    e2e_fail "AppStream listing: $(cat "$E2E_DIR/listing.txt")"
