#!/usr/bin/env bash
# Every global variable that the plug-in's libraries define is reset by tests/reset_state.h, so
# that a new one cannot carry state from one test's start-up into the next.
# Usage: check-reset-lists-globals.sh NM reset_state.h LIBRARY...
# nm's columns differ between binutils releases and archive layouts, so a symbol line is any line
# with a one-letter field before the name; -C gives C++ names.
set -euo pipefail
nm=$1
reset=$2
shift 2
# The name is everything after the one-letter type: B/b zeroed, D/d initialised, C common. Names
# that start with "__" or hold a dot are the compiler's own (the sanitizers' metadata, say), and
# so are a class's vtable and type information, which hold no state.
globals=$("$nm" -C --defined-only "$@" |
    awk '{ for (i = 1; i < NF; i++) if ($i ~ /^[BbDdCGSs]$/) {
               name = $(i + 1); for (j = i + 2; j <= NF; j++) name = name " " $j
               if (name !~ /^__/ && name !~ /\./ && name !~ /^(vtable|typeinfo|typeinfo name|VTT|construction vtable) for /) print name
               break } }' |
    sort -u)
[ -n "$globals" ] || { echo "FAILED: nm listed no global of the plug-in's libraries"; echo "reset_state: FAILED"; exit 1; }
missing=""
while IFS= read -r name; do
    grep -qwF -- "$name" "$reset" || missing="$missing '$name'"
done <<<"$globals"
if [ -n "$missing" ]; then
    echo "FAILED: globals of src/ not reset by $reset:$missing"
    echo "reset_state: FAILED"
    exit 1
fi
echo "reset_state: each of the $(wc -l <<<"$globals") globals is reset: $(tr '\n' ' ' <<<"$globals")"
echo "reset_state: held"
