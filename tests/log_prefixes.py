#!/usr/bin/env python3
"""The program's log prefixes (app/log.h, kLogPrefixes) are a contract.

Fails when an end-to-end test waits for, or filters on, a line of the
program that begins with no listed prefix, and when a listed prefix is
written by no source of the program. Usage: log_prefixes.py SOURCE_DIR
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
header = (root / "app" / "log.h").read_text()
block = re.search(r"kLogPrefixes = \{(.*?)\};", header, re.S)
if not block:
    sys.exit("app/log.h: no kLogPrefixes list")
prefixes = re.findall(r'^\s*"([^"]*)",', block.group(1), re.M)
if not prefixes:
    sys.exit("app/log.h: kLogPrefixes is empty")

failures = []

# What the tests wait for: waitForLog's first argument (a string, a
# template or a regular expression anchored at the start), and the text
# of log lines they filter by its beginning.
waits = re.compile(r"""waitForLog\(\s*(?:'([^']*)'|`([^`$]*)|/\^?((?:[^/\\(.*+?\[$]|\\.)*))""")
filters = re.compile(r"""\btext\.startsWith\(\s*'([^']*)'""")
for path in sorted((root / "tests" / "e2e").rglob("*.mjs")):
    text = path.read_text()
    for number, line in enumerate(text.splitlines(), 1):
        found = [next(g for g in m.groups() if g is not None) for m in waits.finditer(line)]
        found += filters.findall(line)
        for wanted in found:
            wanted = re.sub(r"\\(.)", r"\1", wanted)
            if not wanted:
                continue
            if not any(wanted.startswith(p) or p.startswith(wanted) for p in prefixes):
                failures.append(f"{path.relative_to(root)}:{number}: waits for a line "
                                f"beginning {wanted!r}, which no prefix in app/log.h names")

# Every prefix is one the program writes: the start of a string literal.
sources = ""
for folder in ("app", "bridge", "host", "src"):
    for path in (root / folder).rglob("*.cpp"):
        sources += path.read_text()
for prefix in prefixes:
    if f'"{prefix}' not in sources:
        failures.append(f"app/log.h: no source of the program writes a line beginning {prefix!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(prefixes)} prefixes; every line the tests wait for begins with one")
