#!/usr/bin/env bash
# check-dll-tables.sh reads the import and export tables as each binutils release prints them:
# the saved output of each passes, and the same output with a thread-creating import or without
# one script-hook import fails.
# Usage: check-dll-tables-formats.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\ncat "%s"\n' "$work/tables.txt" >"$work/objdump"
chmod +x "$work/objdump"

passed=0 failed=0
expect() {   # expect pass|fail WHAT: runs the check on $work/tables.txt
    local outcome=pass
    "$here/check-dll-tables.sh" "$work/objdump" Plumewake.asi "$here/../src/host/ScriptHookV.def" >"$work/report" || outcome=fail
    if [ "$outcome" = "$1" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $2: the check should $1, it reported:"
        cat "$work/report"
    fi
}

for saved in "$here"/objdump-formats/*.txt; do
    release=$(basename "$saved" .txt)
    cp "$saved" "$work/tables.txt"
    expect pass "$release as built"
    sed -E 's/([[:space:]])Sleep$/\1CreateThread/' "$saved" >"$work/tables.txt"
    expect fail "$release with CreateThread imported"
    grep -v 'scriptWait' "$saved" >"$work/tables.txt"
    expect fail "$release without scriptWait"
done
echo "dll_tables_formats: $passed checks held, $failed failed"
[ $failed -eq 0 ]
