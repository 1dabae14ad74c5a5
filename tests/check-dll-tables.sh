#!/usr/bin/env bash
# The built module as the loader sees it: imports only from the three DLLs, the six script-hook
# functions under their decorated names, no thread-creating import, and no export.
# Usage: check-dll-tables.sh OBJDUMP Plumewake.asi
set -euo pipefail
objdump=$1
module=$2
tables=$("$objdump" -p "$module")
status=0
fail() { echo "FAILED: $*"; status=1; }

dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$tables" | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll ScriptHookV.dll msvcrt.dll " ] || fail "imported DLLs are: $dlls"

script_hook=$(awk '/DLL Name: ScriptHookV.dll/ {on=1; next} on && /^[[:space:]]*$/ {on=0} on && /^\t[0-9a-f]+\t/ {print $NF}' <<<"$tables" | sort | tr '\n' ' ')
expected=$(printf '%s\n' '?nativeCall@@YAPEA_KXZ' '?nativeInit@@YAX_K@Z' '?nativePush64@@YAX_K@Z' \
    '?scriptRegister@@YAXPEAUHINSTANCE__@@P6AXXZ@Z' '?scriptUnregister@@YAXPEAUHINSTANCE__@@@Z' \
    '?scriptWait@@YAXK@Z' | sort | tr '\n' ' ')
[ "$script_hook" = "$expected" ] || fail "ScriptHookV.dll imports are: $script_hook"

threads=$(grep -E '\s(CreateThread|CreateRemoteThread|CreateRemoteThreadEx|_beginthread|_beginthreadex|CreateThreadpool\w*|QueueUserWorkItem|CreateTimerQueueTimer)$' <<<"$tables" || true)
[ -z "$threads" ] || fail "thread-creating imports: $threads"

# The linker may leave an export directory, but it must count no function and no name.
if grep -q "The Export Tables" <<<"$tables"; then
    counts=$(sed -n '/^Number in:/,/^Table Addresses/p' <<<"$tables" | awk '/Export Address Table|Name Pointer\/Ordinal/ {print $NF}' | tr '\n' ' ')
    [ "$counts" = "00000000 00000000 " ] || fail "export counts are: $counts"
fi

[ $status -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
