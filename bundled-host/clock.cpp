#include "bundled-host/clock.h"

#include <cstring>

#include "bundled-host/run_error.h"
#include "scripted-world/world.h"

namespace {

ULONGLONG WINAPI hostClock() { return hostTickCount(); }

} // namespace

void redirectClock(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        throw RunError{"the plug-in imports nothing, so its clock cannot be set"};
    }
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "KERNEL32.dll") != 0) {
            continue;
        }
        // Names come from the lookup table; the loader has overwritten the address table.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetTickCount64") != 0) {
                continue;
            }
            DWORD previous;
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                                PAGE_READWRITE, &previous)) {
                throw RunError{"cannot make the plug-in's import table writable"};
            }
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&hostClock);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, previous, &previous);
            return;
        }
    }
    throw RunError{"the plug-in does not import GetTickCount64 from KERNEL32.dll, so scenario "
                   "time cannot be exact (use 'clock real' for a plug-in with another clock)"};
}
