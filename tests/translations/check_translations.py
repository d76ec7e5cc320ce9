#!/usr/bin/env python3
"""Fails when a translation lacks a text the windows show.

Runs lupdate over the translated sources into copies of the committed .ts
files, so that the files themselves are left alone, and names every text
that is new (not yet in a file), unfinished or translated as empty, whose
translation drops or adds a %1-style argument, and any text lupdate could
not file under a window's context.

    check_translations.py LUPDATE SOURCES.lst TS... -- LUPDATE_OPTIONS...
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def arguments(text):
    return sorted(re.findall(r"%L?[0-9]+", text))


def problems(ts_path):
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else None
            if kind in ("obsolete", "vanished"):
                continue
            # "Tr" is the name of the structs that declare the windows' contexts:
            # a text filed under it is one lupdate could not trace to its window.
            if name == "Tr":
                found.append(f"[{name}] {source!r}: not under a window's context")
            elif kind == "unfinished":
                found.append(f"[{name}] {source!r}: new or unfinished")
            elif not "".join(translation.itertext()).strip() and not translation.findall("numerusform"):
                found.append(f"[{name}] {source!r}: empty translation")
            elif arguments("".join(translation.itertext())) != arguments(source):
                found.append(f"[{name}] {source!r}: the translation's %1-style arguments differ")
    return found


def main(argv):
    split = argv.index("--") if "--" in argv else len(argv)
    lupdate, sources, *ts_files = argv[1:split]
    options = argv[split + 1 :]
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        copies = []
        for ts in ts_files:
            copy = os.path.join(tmp, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            copies.append(copy)
        run = subprocess.run([lupdate, "-silent", *options, "@" + sources, "-ts", *copies],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            print("lupdate failed", file=sys.stderr)
            return 1
        for ts, copy in zip(ts_files, copies):
            found = problems(copy)
            for line in found:
                print(f"{os.path.basename(ts)}: {line}")
            failed = failed or bool(found)
    if failed:
        print("Translate these texts (cmake --build BUILD --target update_translations, then Linguist).")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
