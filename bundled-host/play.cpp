#include "bundled-host/play.h"

#include <cinttypes>
#include <cstdio>

#include "bundled-host/clock.h"
#include "bundled-host/fiber.h"
#include "bundled-host/run_error.h"
#include "scripted-world/world.h"

namespace {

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
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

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
    if (!scenario_.realClock && framesRun_ > 0 && clockReads == 0) {
        throw RunError{"the plug-in ran " + std::to_string(framesRun_) +
                       " frames without reading the host's clock: its GetTickCount64 import "
                       "was not redirected, or it keeps time some other way"};
    }
}

void ScenarioPlayer::collect() {
    for (; shown_ < hostEvents.size(); ++shown_) {
        const HostEvent& event = hostEvents[shown_];
        std::string line = describe(event);
        bool moduleEvent = event.kind == HostEventKind::Register || event.kind == HostEventKind::Unregister;
        if (moduleEvent && event.value == reinterpret_cast<std::uintptr_t>(loadedModule_)) {
            line.replace(line.rfind(hex(event.value)), std::string::npos, "plugin");
        }
        lines.push_back(line);
    }
    for (; breachesShown_ < world.effectBreaches.size(); ++breachesShown_) {
        lines.push_back("BREACH " + world.effectBreaches[breachesShown_]);
    }
}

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
            world.clock += static_cast<std::uint64_t>(step.value);
        }
        break;
    case StepKind::Press:
        pressAnswer_ = static_cast<std::int32_t>(step.value);
        break;
    case StepKind::Hold:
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
    world.justPressed = pressAnswer_;
    resumeScript();
    world.justPressed = 0;
    pressAnswer_ = 0;
    ++framesRun_;
}

void ScenarioPlayer::load() {
    std::wstring path = pluginPath_.wstring();
    plugin_ = LoadLibraryW(path.c_str());
    if (!plugin_) {
        throw RunError{"LoadLibrary failed for " + pluginPath_.string() + " (error " +
                       std::to_string(GetLastError()) + ")"};
    }
    loadedModule_ = plugin_;
    if (!scenario_.realClock) {
        redirectClock(plugin_);
    }
}

void ScenarioPlayer::unload() {
    std::wstring path = pluginPath_.wstring();
    // From here on the host takes no calls: whatever the plug-in still asks is a breach.
    world.unloaded = true;
    BOOL freed = FreeLibrary(plugin_);
    plugin_ = nullptr;
    if (!freed) {
        throw RunError{"FreeLibrary failed (error " + std::to_string(GetLastError()) + ")"};
    }
    if (GetModuleHandleW(path.c_str())) {
        throw RunError{"the plug-in is still loaded after FreeLibrary"};
    }
    dropScript();
    collect();
    // The plug-in leaves running trails to the host at unload; the host's ledger shows them.
    if (!world.liveEffects.empty()) {
        std::string left = "# still running in the host:";
        for (const LiveEffect& effect : world.liveEffects) {
            left += std::string(&effect == &world.liveEffects.front() ? " " : ", ") + "effect " +
                    std::to_string(effect.handle) + " on entity " + std::to_string(effect.entity) +
                    " bone " + std::to_string(effect.bone);
        }
        lines.push_back(left);
    }
}
