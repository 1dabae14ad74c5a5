// The plug-in's import table, rewritten after LoadLibrary so that some of its calls reach the host.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Points the module's import of `dll`!`name` at `replacement`; returns what it pointed at before,
// or nullptr when the module does not import it.
void* redirectImport(HMODULE module, const char* dll, const char* name, void* replacement);
