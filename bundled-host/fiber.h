// The plug-in's registered script runs on a fiber of its own, and the host resumes it one
// frame at a time; scriptWait switches back to the host's fiber.
#pragma once

// Hands the stand-in library the host's script-hook functions and makes this thread the
// host's fiber; call once, before the plug-in is loaded.
void connectScriptFiber();

// Runs the registered script up to its next scriptWait, starting it on first use; throws a
// RunError when there is no script to run.
void switchToScript();

// The script is gone once it is unregistered: its stack is freed without unwinding, as the
// game does.
void dropScript();
