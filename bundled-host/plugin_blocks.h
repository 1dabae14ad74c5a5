// The plug-in's own blocks, counted exactly whatever the heap beneath does: its allocation
// imports from msvcrt.dll reach the host, which forwards each call and keeps every live block's
// address and size in a fixed table (nothing on the heap being counted).
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "bundled-host/memory.h"

// Points the module's malloc, calloc, realloc and free at the counting ones, from an empty table.
// Blocks the module took before (while it started) are not in the table: freeing them is counted
// apart. The imports stay counted until FreeLibrary has run the module's static destructors.
void countPluginBlocks(HMODULE module);

// The plug-in's blocks in use (bytes as asked for); privateBytes is not used.
MemoryUse pluginBlocksInUse();

// Blocks from before counting that the plug-in freed (or moved with realloc) since.
unsigned long long pluginFreesFromStartUp();

// True once the plug-in held more blocks at once than the table holds: the counts are then wrong.
bool pluginBlocksOverflowed();
