#!/usr/bin/env bash
# The row converters of the x86 build against the x86-64 build's, under Wine
# on this machine in one run: the two builds' bench_converters_wine.exe run
# in turn, six times each on one processor (so that a change of speed falls
# on both), and the table gives each case's median frame time in each build,
# the x86 build's time as a multiple of the x86-64 build's, and each build's
# speed relative to its own memcpy of the same rows (memcpy time / time).
#
#   converters_wine.sh X86_64_EXE X86_EXE
#
# Wine's environment (WINEPREFIX and the rest) comes from the caller.
set -euo pipefail
: "${WINEPREFIX:?is not set: the caller gives the Wine environment, as ./dev bench does}"
x64=$1 x86=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Both on one processor (this machine's run at two speeds), the one this
# script was started on.
cpu=$(awk '{print $39}' /proc/self/stat)
for turn in 1 2 3 4 5 6; do
    # Output through files: Wine's own processes may keep a pipe open.
    taskset -c "$cpu" wine "$x64" >"$out/x64.$turn" </dev/null
    taskset -c "$cpu" wine "$x86" >"$out/x86.$turn" </dev/null
done
for arch in x64 x86; do
    cat "$out/$arch".* | tr -d '\r' | sed "s/^/$arch /"
done | awk '
    # arch name width ns...: every round of every turn, per case.
    {
        key = $1 " " $2 " " $3
        for (i = 4; i <= NF; i++) samples[key] = samples[key] " " $i
        if (!(($2 " " $3) in seen)) { seen[$2 " " $3] = 1; order[++cases] = $2 " " $3 }
    }
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        q1 = v[int((n + 3) / 4)]; q3 = v[int((3 * n + 1) / 4)]
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        for (c = 1; c <= cases; c++) {
            split(order[c], part, " ")
            name = part[1]; width = part[2]
            if (width != last) {
                printf "\n%s rows, one frame converted row by row (%s), under Wine\n", width,
                    width == 320 ? "320 x 200, noisetest" : "640 x 480"
                printf "%-18s %12s %12s %9s %12s %12s\n", "", "x86-64 us", "x86 us", "x86/x64", "x86-64 vs", "x86 vs"
                printf "%-18s %12s %12s %9s %12s %12s\n", "", "(spread)", "(spread)", "time", "memcpy", "memcpy"
                last = width
                base64 = median(samples["x64 memcpy " width]); base86 = median(samples["x86 memcpy " width])
            }
            t64 = median(samples["x64 " order[c]]); s64 = (q3 - q1) / t64 * 100
            t86 = median(samples["x86 " order[c]]); s86 = (q3 - q1) / t86 * 100
            printf "%-18s %7.1f (%2.0f%%) %7.1f (%2.0f%%) %9.2f %12.2f %12.2f\n", name, t64 / 1000, s64, t86 / 1000, s86,
                t86 / t64, base64 / t64, base86 / t86
        }
        print "\nspread: the middle half of the rounds, as a share of the median"
    }'
