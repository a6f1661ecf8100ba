#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every tracked C++
# source, using the compile commands of one build tree, and fails on any
# finding. Usage: clang_tidy.sh SOURCE_DIR BUILD_DIR JOBS [CLANG_TIDY]
#
# A tracked source that no target of the tree compiles fails the check as
# well: the CMakeLists.txt files list their sources by name, and a file left
# out of its list would otherwise be neither built nor checked. The fuzz
# targets exist only in a QM_FUZZ tree and the GTK parts only in a full
# tree, so those are left out when the tree has none of them.
#
# clang-tidy reads a database of its own, made here from the tree's: one
# compile command for each file, and none of the precompiled header's
# flags. A file compiled by several targets (src/main.cpp, once for each
# build of the program, which differ only in the hosted address) would
# otherwise be checked once for each of them, and a precompiled header,
# which is added to every source of its target, would let a source that
# forgets an include pass; GCC's precompiled headers are also unreadable to
# clang. Each file is checked as it is written, with its own includes.
set -uo pipefail
source_dir=$1 build_dir=$2 jobs=${3:-4} tidy=${4:-clang-tidy}
cd "$source_dir" || exit 2
db="$build_dir/compile_commands.json"
[ -f "$db" ] || { echo "no $db (CMAKE_EXPORT_COMPILE_COMMANDS)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t in_db < <(python3 - "$db" "$source_dir" "$work/compile_commands.json" <<'PY'
import json, os, shlex, sys
db, root, out = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]

def without_pch(args):
    kept, i = [], 0
    while i < len(args):
        a = args[i]
        if a == "-Winvalid-pch":
            i += 1
        elif a == "-include" and args[i + 1].endswith(("cmake_pch.hxx", "cmake_pch.h")):
            i += 2  # GCC: -include <target>/cmake_pch.hxx
        elif a == "-Xclang" and i + 3 < len(args) and args[i + 1] in ("-include-pch", "-include") \
                and args[i + 2] == "-Xclang" and "cmake_pch." in args[i + 3]:
            i += 4  # clang: -Xclang -include-pch -Xclang <pch>, -Xclang -include -Xclang <header>
        else:
            kept.append(a)
            i += 1
    return kept

entries, seen = [], set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path in seen:
        continue
    seen.add(path)
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    entries.append({"directory": entry["directory"], "file": entry["file"], "arguments": without_pch(args)})
    if path.startswith(root + os.sep):
        print(os.path.relpath(path, root))
json.dump(entries, open(out, "w"), indent=1)
PY
)
declare -A compiled=()
for f in "${in_db[@]}"; do compiled[$f]=1; done
has_fuzz=0 has_host=0
for f in "${in_db[@]}"; do
  case $f in tests/fuzz/*) has_fuzz=1 ;; host/*) has_host=1 ;; esac
done

files=()
status=0
while IFS= read -r f; do
  [ -f "$f" ] || continue  # deleted in the work tree, not yet in the index
  if [ -n "${compiled[$f]:-}" ]; then
    files+=("$f")
    continue
  fi
  case $f in
    tests/fuzz/*) [ $has_fuzz = 0 ] && continue ;;
    host/* | src/* | bench/*) [ $has_host = 0 ] && continue ;;
  esac
  echo "not compiled by any target of $build_dir (missing from its CMakeLists.txt list?): $f"
  status=1
done < <(git ls-files '*.cpp' | sort -r)

log=$work/log
# -Wno-unknown-warning-option: the tree may be built with GCC, whose
# warning options clang does not all know.
# The tests, the costliest files (GoogleTest's macros give the analyzer
# much to walk), come first in that order, so that none is left to run
# alone at the end.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -n 1 "$tidy" -p "$work" --quiet --warnings-as-errors='*' \
    --extra-arg=-Wno-unknown-warning-option >"$log" 2>&1 || status=1
# Each finding once, however many files include the header it is in.
grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$log" | sort -u
[ $status = 0 ] || { echo; echo "clang-tidy output:"; grep -v '^[0-9]* warnings\? generated\.$' "$log"; }
echo "checked ${#files[@]} files"
exit $status
