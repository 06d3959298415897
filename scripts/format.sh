#!/usr/bin/env bash
# Formats, with the project's .clang-format, the C++ files a change touches: those changed since
# a revision (default HEAD, so the uncommitted change) and new files git does not ignore.
#   scripts/format.sh [--check] [REV]
# --check changes nothing and fails when a touched file is not formatted.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
base="${1:-HEAD}"

mapfile -t files < <( { git diff --name-only --diff-filter=ACMR "$base" --; git ls-files --others --exclude-standard; } \
    | grep -E '\.(cpp|h|hpp|cc|mm)$' | grep -vE '^(third_party|third_party_shims)/' | sort -u)

if [ ${#files[@]} -eq 0 ]; then
    echo "No C++ file touched since $base."
    exit 0
fi

if [ $check = 1 ]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "${#files[@]} touched file(s) formatted."
else
    clang-format -i "${files[@]}"
    echo "Formatted ${#files[@]} file(s)."
fi
