#!/usr/bin/env python3
"""Prints the third-party code that Qt's source declares in its qt_attribution.json files (one or
a list of entries each): name, version, licence and copyright, one block per entry, for the
notices of a release built from that source.

    attributions.py SOURCE_DIR qt_attribution.json...
"""
import json
import os
import sys

print("Third-party code in the Qt source, as its qt_attribution.json files declare it.")
print("Not every part is built into every configuration; Debian's copyright file beside this")
print("one lists the licence of every file of the source.\n")
source = sys.argv[1]
for path in sys.argv[2:]:
    with open(path, encoding="utf-8") as file:
        # Some of these files hold tabs inside strings, which strict JSON forbids.
        entries = json.loads(file.read(), strict=False)
    if isinstance(entries, dict):
        entries = [entries]
    for entry in entries:
        print(entry.get("Name", "(unnamed)"))
        for field in ("Version", "License", "Copyright", "Homepage"):
            value = str(entry.get(field, "")).strip()
            if value:
                lines = value.splitlines()
                print("  %s: %s" % (field, lines[0]))
                for line in lines[1:]:
                    print("    " + line.strip())
        print("  In: %s\n" % os.path.relpath(os.path.dirname(path), source))
