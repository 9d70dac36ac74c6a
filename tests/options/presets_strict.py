#!/usr/bin/env python3
"""Every configure preset that builds something turns GLOWTROS_WERROR on,
through its own cache variables or those it inherits, and no preset names a
build option without the GLOWTROS_ prefix.

    presets_strict.py CMakePresets.json
"""
import json
import sys

presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["configurePresets"]}


def cache(name):
    """The preset's cache variables, its own over those it inherits (the
    first named parent winning, as CMake resolves them)."""
    p = presets[name]
    parents = p.get("inherits", [])
    values = {}
    for parent in reversed([parents] if isinstance(parents, str) else parents):
        values.update(cache(parent))
    values.update(p.get("cacheVariables", {}))
    return values


failed = False
for name, p in presets.items():
    values = cache(name)
    options = [v for v in values if v.endswith(("_TESTS", "_BENCH", "_SANITIZE", "_WERROR", "_MANPAGE"))]
    for v in options:
        if not v.startswith("GLOWTROS_"):
            print(f"FAIL: preset {name} sets {v}, an option without the GLOWTROS_ prefix")
            failed = True
    if p.get("hidden"):
        continue
    if str(values.get("GLOWTROS_WERROR", "")).upper() not in ("ON", "TRUE", "1"):
        print(f"FAIL: preset {name} does not turn GLOWTROS_WERROR on")
        failed = True
    else:
        print(f"ok   {name}")
sys.exit(1 if failed else 0)
