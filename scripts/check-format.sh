#!/usr/bin/env bash
# Fails when a C++ source or header differs from what the committed
# .clang-format makes of it, and names every such file.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (scripts/deps.sh build)" >&2
  exit 2
fi
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files found" >&2
  exit 2
fi
present=()
for f in "${files[@]}"; do
  [ -f "$f" ] && present+=("$f")  # not one deleted in the working tree but not yet committed
done
# One run over every file; it names each place that differs as FILE:LINE:COL.
report=$(clang-format --dry-run --Werror "${present[@]}" 2>&1) && status=0 || status=$?
mapfile -t differ < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$report" | cut -d: -f1 | sort -u)
if [ "$status" -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
  echo "$report" >&2  # clang-format failed for another reason
  exit "$status"
fi
if [ ${#differ[@]} -gt 0 ]; then
  echo "check-format: ${#differ[@]} of ${#present[@]} files differ from .clang-format (clang-format -i FILE):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "check-format: ${#present[@]} files as .clang-format has them"
