// Makes the plug-in's 256-byte text blocks fail on demand: the native tests replaces the
// non-throwing array allocation, which only formatBuffer uses.
#pragma once

// How many block allocations succeed before the failures begin.
extern long blockAllocationsBeforeFailing;
// How many block allocations then fail; a negative count makes every one fail.
extern long failingBlockAllocations;
// Block allocations asked for so far.
extern unsigned long long blockAllocations;
// Called at every block allocation when set, before it succeeds or fails.
extern void (*onBlockAllocation)();
