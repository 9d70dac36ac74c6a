#!/usr/bin/env bash
# Prints the installed Wine packages with their architecture and version, one
# a line, sorted: the key of a kept Wine prefix. A prefix made before Wine's
# 32-bit side was installed fails afterwards for every program (kernel32.dll
# cannot be loaded), so a prefix is made anew whenever this list changes, not
# only when the version does.
dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' 2>/dev/null |
    awk '$1 == "ii" {print $2, $3}' | sort
