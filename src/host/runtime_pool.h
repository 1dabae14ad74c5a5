// The emergency exception pool that the statically linked C++ runtime takes when the module
// starts, for throwing when the heap is exhausted.
#pragma once

// Gives the pool back. Exceptions thrown afterwards still work: they come from the heap as always,
// the pool being only their fallback. Frees one block and touches nothing of the plug-in's.
void releaseRuntimePool();
