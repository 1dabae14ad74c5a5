/*
 * Drives a plug-in through a scenario's steps and turns what the host recorded into transcript
 * lines. play echoes each step, lets run carry it out, and calls collect, which appends whatever
 * was added to hostEvents and world.effectBreaches since its last call. The steps act on the
 * plug-in through the global world, which run changes between frames, and through frame, which
 * switches to the script's fiber. The host must therefore be reset and the fiber connected before
 * a player is used, as its cursors into those lists start at zero.
 */
#include "bundled-host/play.h"

#include <cinttypes>
#include <cstdio>

#include "bundled-host/clock.h"
#include "bundled-host/fiber.h"
#include "bundled-host/run_error.h"
#include "scripted-world/world.h"

namespace {

// collect searches for this text in a described event, so its form must match the way describe
// writes a handle.
std::string hex(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, value);
    return buffer;
}

DWORD WINAPI idleThread(LPVOID) { return 0; }

// The plug-in sees thread attach and detach in DllMain, and should do nothing with them.
void startAndJoinThread() {
    HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
    if (!thread) {
        throw RunError{"CreateThread failed"};
    }
    // The wait holds the step until the thread has ended, so both notifications to DllMain come
    // before the next step.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

std::string loadFailure(const std::filesystem::path& path, DWORD error) {
    std::string name = path.string();
    std::error_code ignored;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        // The system gives the same error for a missing plug-in and for a missing library that it
        // imports; whether the file exists tells the two apart.
        if (!std::filesystem::exists(path, ignored)) {
            return "the plug-in " + name + " was not found (error " + std::to_string(error) + ")";
        }
        return "a library that " + name + " imports was not found (error " + std::to_string(error) +
               "): ScriptHookV.dll must be beside plumewake-host.exe";
    case ERROR_BAD_EXE_FORMAT:
        return name + " is not a 64-bit Windows DLL (error 193: a 32-bit build, or no DLL at all)";
    case ERROR_PROC_NOT_FOUND:
        return name + " imports a function that its libraries do not export (error 127)";
    case ERROR_DLL_INIT_FAILED:
        return "the DllMain of " + name + " refused the load (error 1114)";
    case ERROR_ACCESS_DENIED:
        return name + " cannot be read (error 5, access denied)";
    default:
        break;
    }
    char text[512] = "";
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders in the message.
    // System messages end in a line break, which is trimmed below so that the closing bracket
    // stays on the same line.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text, nullptr);
    std::string words = text;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
        words.pop_back();
    }
    return "LoadLibrary failed for " + name + " (error " + std::to_string(error) + (words.empty() ? "" : ": " + words) + ")";
}

HMODULE loadPlugin(const std::filesystem::path& path) {
    std::wstring wide = path.wstring();
    HMODULE module = LoadLibraryW(wide.c_str());
    if (!module) {
        throw RunError{loadFailure(path, GetLastError())};
    }
    return module;
}

void unloadPlugin(HMODULE module, const std::filesystem::path& path) {
    std::wstring wide = path.wstring();
    // Set before FreeLibrary, because the plug-in's DllMain and static destructors run inside that
    // call.
    world.unloaded = true;
    if (!FreeLibrary(module)) {
        throw RunError{"FreeLibrary failed (error " + std::to_string(GetLastError()) + ")"};
    }
    // FreeLibrary also succeeds when it merely lowers the reference count, so the module is looked
    // up again; GetModuleHandleW adds no reference of its own.
    if (GetModuleHandleW(wide.c_str())) {
        throw RunError{"the plug-in is still loaded after FreeLibrary"};
    }
    dropScript();
}

ScenarioPlayer::ScenarioPlayer(const Scenario& scenario, const std::filesystem::path& pluginPath)
    : scenario_(scenario), pluginPath_(pluginPath) {}

void ScenarioPlayer::play() {
    for (const Step& step : scenario_.steps) {
        lines.push_back("> " + step.text);
        run(step);
        collect();
    }
    if (plugin_) {
        lines.push_back("> unload (end of scenario)");
        unload();
        collect();
    }
    // With the scripted clock, a plug-in that ran frames but never read it would make the wait
    // steps meaningless, so the run fails. The check comes after the final collect, which leaves
    // the transcript complete.
    if (!scenario_.realClock && framesRun_ > 0 && clockReads == 0) {
        throw RunError{"the plug-in ran " + std::to_string(framesRun_) +
                       " frames without reading the host's clock: its GetTickCount64 import "
                       "was not redirected, or it keeps time some other way"};
    }
}

// The cursors make repeated calls harmless: each event and breach is written once. Within one call
// the events come first, then the effect breaches, whatever order they happened in.
void ScenarioPlayer::collect() {
    for (; shown_ < hostEvents.size(); ++shown_) {
        const HostEvent& event = hostEvents[shown_];
        std::string line = describe(event);
        bool moduleEvent = event.kind == HostEventKind::Register || event.kind == HostEventKind::Unregister;
        if (moduleEvent && event.value == reinterpret_cast<std::uintptr_t>(loadedModule_)) {
            // The handle can differ from run to run, which would spoil a comparison with an
            // expected transcript. Everything from its last occurrence to the end of the line is
            // replaced, so the handle must be there and come last.
            line.replace(line.rfind(hex(event.value)), std::string::npos, "plugin");
        }
        lines.push_back(line);
    }
    for (; breachesShown_ < world.effectBreaches.size(); ++breachesShown_) {
        lines.push_back("BREACH " + world.effectBreaches[breachesShown_]);
    }
}

// Looks through the whole run, not just what collect has yet to show; breaches come from two
// places, the effects ledger and the host's events.
bool ScenarioPlayer::breached() const {
    if (!world.effectBreaches.empty()) {
        return true;
    }
    for (const HostEvent& event : hostEvents) {
        if (event.kind == HostEventKind::Breach) {
            return true;
        }
    }
    return false;
}

void ScenarioPlayer::run(const Step& step) {
    switch (step.kind) {
    case StepKind::Load:
        load();
        break;
    case StepKind::Unload:
        unload();
        break;
    case StepKind::Frame:
        for (std::int64_t i = 0; i < step.value; ++i) {
            frame();
        }
        break;
    case StepKind::Wait:
        if (scenario_.realClock) {
            Sleep(static_cast<DWORD>(step.value));
        } else {
            // Scripted time jumps at once and no frame runs: a wait of 250 adds 250 to
            // world.clock, which the next frame sees.
            world.clock += static_cast<std::uint64_t>(step.value);
        }
        break;
    case StepKind::Press:
        // Only stored here; the next frame delivers it. A second press before that frame replaces
        // the first.
        pressAnswer_ = static_cast<std::int32_t>(step.value);
        break;
    case StepKind::Hold:
        // A hold counts as a fresh press for the next frame, while world.pressed stays 1 until a
        // release. The release also drops a press not yet delivered.
        pressAnswer_ = 1;
        world.pressed = 1;
        break;
    case StepKind::Release:
        pressAnswer_ = 0;
        world.pressed = 0;
        break;
    case StepKind::Enter:
        world.vehicle = static_cast<std::int32_t>(step.value);
        break;
    case StepKind::Leave:
        world.vehicle = 0;
        break;
    case StepKind::Thread:
        startAndJoinThread();
        break;
    case StepKind::Asset:
    case StepKind::Effects:
        applyWorldStep(step, world);
        break;
    }
}

// A press shows in isControlJustPressed for one frame only.
void ScenarioPlayer::frame() {
    // After a press of 1 and three frames, the first frame sees 1 and the other two see 0.
    world.justPressed = pressAnswer_;
    switchToScript();
    world.justPressed = 0;
    pressAnswer_ = 0;
    ++framesRun_;
}

void ScenarioPlayer::load() {
    plugin_ = loadPlugin(pluginPath_);
    loadedModule_ = plugin_;
    if (!scenario_.realClock) {
        // The import can be redirected only once the module is loaded, so code that runs inside
        // LoadLibrary does not get the scripted clock.
        redirectClock(plugin_);
    }
}

void ScenarioPlayer::unload() {
    HMODULE module = plugin_;
    // Cleared first, so that play does not unload again at the end; loadedModule_ stays for
    // collect.
    plugin_ = nullptr;
    unloadPlugin(module, pluginPath_);
    // Puts the events of the unload ahead of the ledger line; the collect in play then finds only
    // what came later.
    collect();
    // The plug-in leaves running trails to the host at unload; the host's ledger shows them.
    if (!world.liveEffects.empty()) {
        std::string left = "# still running in the host:";
        for (const LiveEffect& effect : world.liveEffects) {
            // Comparing with the first element's address picks the separator: a space before the
            // first effect, a comma before the others.
            left += std::string(&effect == &world.liveEffects.front() ? " " : ", ") + "effect " +
                    std::to_string(effect.handle) + " on entity " + std::to_string(effect.entity) +
                    " bone " + std::to_string(effect.bone);
        }
        lines.push_back(left);
    }
}
