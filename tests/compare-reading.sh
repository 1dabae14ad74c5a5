#!/usr/bin/env bash
# The settings reader of the Windows build against the native one on COUNT files generated from
# SEED: the Windows build reads them all in one Wine process and writes a digest of each, then the
# native build reads the same files and compares.
# Usage: compare-reading.sh WINE_RUN WINDOWS_READING_CHECK NATIVE_READING_CHECK WORKDIR SEED COUNT
set -euo pipefail
# A step that fails on its own says so, so that a failed run never ends without a word.
trap 'echo "compare-reading: the step at line $LINENO stopped with status $?" >&2' ERR
wine_run=$(realpath "$1")
windows=$(realpath "$2")
native=$3
workdir=$4
seed=$5
count=$6
if [ ! -x "$native" ]; then
    echo "compare-reading: no native reader at $native: build the native preset first (make native)"
    exit 1
fi
native=$(realpath "$native")
rm -rf "$workdir"
mkdir -p "$workdir/windows" "$workdir/native"
start=$(date +%s)
(cd "$workdir/windows" && "$wine_run" "$windows" --seed "$seed" --count "$count" --digests digests.txt) ||
    { echo "compare-reading: the Windows build stopped with status $? (seed $seed)"; exit 1; }
middle=$(date +%s)
(cd "$workdir/native" && "$native" --seed "$seed" --count "$count" --compare ../windows/digests.txt)
echo "reading: $((middle - start)) s under Wine, $(($(date +%s) - middle)) s native"
