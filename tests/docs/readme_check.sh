#!/usr/bin/env bash
# Checks that the README shows only what exists: every ./dev command in its
# code blocks is one that ./dev offers, with programs the registry has and
# options that the command takes; every relative link and picture is a file
# or folder of the tree; the layout has an entry for every top folder of the
# tree, and the entries for the layers, tools/ and tests/ name every folder in
# them.
#
#   tests/docs/readme_check.sh README CAPTURE_TOOL
set -uo pipefail
readme=$(realpath "${1:?usage: readme_check.sh README CAPTURE_TOOL}")
capture=${2:?usage: readme_check.sh README CAPTURE_TOOL}
root=$(dirname "$readme")
failures=0
fail() { echo "readme_check: $*" >&2; failures=$((failures + 1)); }

dev_help=$("$root/dev" help) || fail "./dev help failed"
capture_help=$("$capture" --help) || fail "capture --help failed"
mapfile -t programs < <("$capture" --list | awk '{print $1}')
[ ${#programs[@]} -gt 0 ] || fail "capture --list names no program"
is_program() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
# An option the help text shows as a word of its own (followed by a space,
# a bracket, a comma or the end of the line).
in_help() { grep -qE -- "(^|[ [|(])$2([] ,|)]|$)" <<<"$1"; }

commands=0
while IFS= read -r line; do
    line=${line%%#*}
    read -ra words <<<"$line"
    [ "${words[0]:-}" = "./dev" ] || continue
    commands=$((commands + 1))
    sub=${words[1]:-}
    grep -qE "^ *\./dev $sub( |$)" <<<"$dev_help" || { fail "'./dev $sub' is not a ./dev command: $line"; continue; }
    case $sub in
        run)
            is_program "${words[2]:-}" || fail "no program '${words[2]:-}': $line"
            for w in "${words[@]:3}"; do in_help "$dev_help" "$w" || fail "./dev run has no '$w': $line"; done
            ;;
        capture)
            rest=("${words[@]:2}")
            [ "${rest[0]:-}" = "${rest[0]#-}" ] && { is_program "${rest[0]}" || fail "no program '${rest[0]}': $line"; }
            for w in "${rest[@]}"; do
                [ "$w" = "${w#--}" ] && continue
                in_help "$capture_help" "$w" || fail "capture has no option '$w': $line"
            done
            ;;
        *)
            for w in "${words[@]:2}"; do
                [ "$w" = "${w#-}" ] && continue
                in_help "$dev_help" "$w" || fail "./dev $sub has no '$w': $line"
            done
            ;;
    esac
done < <(grep -E '^    ' "$readme")
[ "$commands" -gt 0 ] || fail "no ./dev command found in the README's code blocks"

# Relative links and pictures: ](path) with no scheme and no anchor only.
links=0
while IFS= read -r target; do
    target=${target%%#*}
    [ -n "$target" ] || continue
    links=$((links + 1))
    [ -e "$root/$target" ] || fail "the README links to '$target', which is not in the tree"
done < <(grep -oE '\]\([^)]+\)' "$readme" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:')
[ "$links" -gt 0 ] || fail "no relative link found in the README"

# The layout names every top folder of the tree (those git knows, where the
# tree is a clone). An entry is its line and the more indented lines below it.
layout_entry() {
    awk -v top="$1/" 'index($0, "    " top " ") == 1 { on = 1; print; next }
                      on && /^      / { print; next } { on = 0 }' "$readme"
}
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    while IFS= read -r top; do
        [ -n "$(layout_entry "$top")" ] || fail "the layout has no entry for $top/"
    done < <(git -C "$root" ls-files | sed -n 's|^\([^./][^/]*\)/.*|\1|p' | sort -u)
fi

# The entries for the layers, tools/ and tests/ name every folder in them.
folders=0
for top in fbwindow fbdirectdraw tools tests; do
    entry=$(layout_entry "$top")
    [ -n "$entry" ] || { fail "the layout has no entry for $top/"; continue; }
    for dir in "$root/$top"/*/; do
        name=$(basename "$dir")
        folders=$((folders + 1))
        grep -qE "(^|[^a-z0-9_])$name/" <<<"$entry" || fail "the layout's $top/ entry does not name $name/"
    done
done

[ "$failures" -eq 0 ] && echo "readme_check: $commands commands, $links links and $folders folders hold"
exit $((failures > 0))
