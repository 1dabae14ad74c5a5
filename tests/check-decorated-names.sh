#!/usr/bin/env bash
# The import names in ScriptHookV.def are what an MSVC-ABI compiler derives from the library's
# C++ signatures: compile those signatures for that ABI and compare the symbols it references.
# Usage: check-decorated-names.sh ScriptHookV.def
set -euo pipefail
def=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/signatures.cpp" <<'CPP'
struct HINSTANCE__;
void scriptRegister(HINSTANCE__* module, void (*entry)());
void scriptUnregister(HINSTANCE__* module);
void scriptWait(unsigned long milliseconds);
void nativeInit(unsigned long long hash);
void nativePush64(unsigned long long slot);
unsigned long long* nativeCall();
extern void* const uses[];
void* const uses[] = {reinterpret_cast<void*>(&scriptRegister), reinterpret_cast<void*>(&scriptUnregister),
                      reinterpret_cast<void*>(&scriptWait), reinterpret_cast<void*>(&nativeInit),
                      reinterpret_cast<void*>(&nativePush64), reinterpret_cast<void*>(&nativeCall)};
CPP
clang++ --target=x86_64-pc-windows-msvc -c "$work/signatures.cpp" -o "$work/signatures.obj"
derived=$(x86_64-w64-mingw32-nm "$work/signatures.obj" | awk '$1 == "U" {print $2}' | sort)
declared=$(awk '$2 == "==" {print $3}' "$def" | sort)
if [ "$derived" = "$declared" ]; then
    echo "decorated_names: held"
else
    echo "FAILED: the compiler derives"; echo "$derived"; echo "the .def file imports"; echo "$declared"
    echo "decorated_names: FAILED"
    exit 1
fi
