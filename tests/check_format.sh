#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes
# of it, and names the files.
set -uo pipefail
cd "$1" || exit 2
status=0
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c')
exit $status
