#!/usr/bin/env bash
# The built module as the loader sees it: imports only from the three DLLs, the six script-hook
# functions under their decorated names, no thread-creating import, and no export.
# Usage: check-dll-tables.sh OBJDUMP Plumewake.asi ScriptHookV.def
# objdump's columns differ between binutils releases (tabs or spaces, a hex hint or a decimal
# one, an ordinal column or none), so fields are split on any blank and the name is taken from
# the column that the table's own heading calls Member-Name.
set -euo pipefail
objdump=$1
module=$2
def=$3
tables=$("$objdump" -p "$module")
status=0
fail() { echo "FAILED: $*"; status=1; }

dlls=$(awk '$1 == "DLL" && $2 == "Name:" {print $3}' <<<"$tables" | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll ScriptHookV.dll msvcrt.dll " ] || fail "imported DLLs are: $dlls"

# One line per imported function: DLL, then name.
imports=$(awk '
    $1 == "DLL" && $2 == "Name:" { dll = $3; column = 0; next }
    dll != "" && $1 == "vma:" { for (i = 1; i <= NF; i++) if ($i == "Member-Name") column = i; next }
    NF == 0 { dll = ""; next }
    dll != "" && column > 0 && NF >= column && $1 ~ /^[0-9a-fA-F]+$/ { print dll, $column }
' <<<"$tables")
of() { awk -v dll="$1" '$1 == dll {print $2}' <<<"$imports" | sort | tr '\n' ' '; }

# The plug-in reads its clock from KERNEL32: none read means the table was not understood.
[[ " $(of KERNEL32.dll)" == *" GetTickCount64 "* ]] ||
    fail "no KERNEL32.dll import of GetTickCount64 read from objdump -p; imports read: $(of KERNEL32.dll)"

# The decorated names the import library was made from: "plain == decorated" lines.
expected=$(awk '$2 == "==" {print $3}' "$def" | sort | tr '\n' ' ')
[ -n "$expected" ] || fail "no import read from $def"
[ "$(of ScriptHookV.dll)" = "$expected" ] || fail "ScriptHookV.dll imports are: $(of ScriptHookV.dll)"

threads=$(awk '$2 ~ /^(CreateThread|CreateRemoteThread|CreateRemoteThreadEx|_beginthread|_beginthreadex|CreateThreadpool.*|QueueUserWorkItem|CreateTimerQueueTimer)$/' <<<"$imports")
[ -z "$threads" ] || fail "thread-creating imports: $threads"

# The linker may leave an export directory, but it must count no function and no name.
if grep -q "The Export Tables" <<<"$tables"; then
    counts=$(awk '/^[[:space:]]*Number in:/ {on = 1; next} /^[[:space:]]*Table Addresses/ {on = 0}
                  on && /Export Address Table|Name Pointer\/Ordinal/ {print $NF}' <<<"$tables" | tr '\n' ' ')
    [ "$counts" = "00000000 00000000 " ] || fail "export counts are: $counts"
fi

[ $status -eq 0 ] && echo "dll_tables: held" || echo "dll_tables: FAILED"
exit $status
