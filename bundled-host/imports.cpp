/*
 * Walks the PE headers of a loaded module to one named import and overwrites its address slot, so
 * that calls the module then makes through the slot reach the replacement. The module must be
 * loaded already, since every offset is added to its base in memory. Returns the former address,
 * or null when the import is not found.
 */
#include "bundled-host/imports.h"

#include <cstring>

#include "bundled-host/run_error.h"

void* redirectImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return nullptr;
    }
    for (auto* from = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         from->Name != 0; ++from) {
        if (_stricmp(reinterpret_cast<const char*>(base + from->Name), dll) != 0) {
            continue;
        }
        // Names come from the lookup table; the loader has overwritten the address table.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (from->OriginalFirstThunk ? from->OriginalFirstThunk : from->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
        // The two tables run in parallel: a name's position gives its address slot. A zero entry
        // ends them.
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal carries a number instead of an offset to a name, so there is
            // nothing to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) {
                continue;
            }
            DWORD previous;
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                                PAGE_READWRITE, &previous)) {
                throw RunError{"cannot make the plug-in's import table writable"};
            }
            void* before = reinterpret_cast<void*>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // Restores the old protection; the call needs a place for the value it replaces, and
            // previous serves again.
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, previous, &previous);
            return before;
        }
    }
    return nullptr;
}
