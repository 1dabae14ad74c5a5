// plumewake-host: plays a scenario against a real plug-in DLL, the way the game would run it.
// It loads the plug-in with LoadLibrary, runs its registered script on a fiber frame by frame
// while the timeline plays, unloads it with FreeLibrary, and prints what the host saw.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bundled-host/fiber.h"
#include "bundled-host/files.h"
#include "bundled-host/play.h"
#include "bundled-host/run_error.h"
#include "bundled-host/scenario.h"
#include "bundled-host/soak.h"
#include "command-line/command_line.h"
#include "scripted-world/world.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string scenario;
    std::string plugin = "Plumewake.asi";
    std::string workDir;
    std::string transcriptFile;
    bool check = false;
    bool logUnprinted = false;
    // The long runs instead of a scenario.
    bool soak = false;
    unsigned long long soakFrames = 0;
    bool reloads = false;
    unsigned long long reloadCycles = 0;
    bool seedGiven = false;
    unsigned long long seed = 0;
};

const char usage[] =
    "usage: plumewake-host [--plugin FILE] [--workdir DIR] [--transcript FILE] [--check]\n"
    "                      [--log-unprinted] SCENARIO\n"
    "       plumewake-host [--plugin FILE] [--workdir DIR] --soak FRAMES [--seed S]\n"
    "       plumewake-host [--plugin FILE] [--workdir DIR] --reloads CYCLES [--seed S]\n"
    "  --plugin FILE      the plug-in to load (default Plumewake.asi)\n"
    "  --workdir DIR      the game's working directory for the run, made if missing\n"
    "                     (default %TEMP%\\plumewake-host\\SCENARIO-NAME, or ...\\soak)\n"
    "  --transcript FILE  also write the transcript to FILE\n"
    "  --check            compare with SCENARIO's .transcript and .log files beside it\n"
    "  --log-unprinted    print the transcript only, not Plumewake.log after it; the file stays\n"
    "  --soak FRAMES      play the seeded random player for FRAMES frames, over many loads\n"
    "  --reloads CYCLES   load, play and unload the plug-in CYCLES times in this process\n"
    "  --seed S           the random player's seed, a whole number (default: a random one)\n"
    "  --help             this text\n"
    "Exit status: 0 done, 1 the run failed or differs, 2 a malformed scenario or command line,\n"
    "3 a crash.\n";

Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> scenarios;
    CommandLine line("plumewake-host", usage);
    line.text("--plugin", options.plugin);
    line.text("--workdir", options.workDir);
    line.text("--transcript", options.transcriptFile);
    line.flag("--check", options.check);
    line.flag("--log-unprinted", options.logUnprinted);
    line.number("--soak", options.soakFrames, &options.soak);
    line.number("--reloads", options.reloadCycles, &options.reloads);
    line.number("--seed", options.seed, &options.seedGiven);
    line.operands(scenarios);
    line.read(argc, argv);
    if (scenarios.size() > 1) {
        line.refuse("one scenario only, not also " + scenarios[1]);
    }
    options.scenario = scenarios.empty() ? "" : scenarios[0];
    int modes = !scenarios.empty() + options.soak + options.reloads;
    if (modes != 1) {
        line.refuse(modes == 0 ? "no scenario given" : "a scenario, --soak and --reloads each run alone");
    }
    if ((options.soak || options.reloads) &&
        (options.check || options.logUnprinted || !options.transcriptFile.empty())) {
        line.refuse("--check, --log-unprinted and --transcript belong to a scenario");
    }
    if (options.seedGiven && !options.soak && !options.reloads) {
        line.refuse("--seed belongs to --soak and --reloads");
    }
    return options;
}

// What went wrong, on stderr after whatever the run printed.
void report(const RunError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", error.where.empty() ? "plumewake-host" : error.where.c_str(),
                 error.message.c_str());
}

// The run being played, so that a crash can still show what the host saw.
ScenarioPlayer* activePlayer = nullptr;
std::string scenarioName;

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// A crash inside the plug-in ends the run with the transcript so far and where it happened,
// instead of a dialog or a hang.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    if (activePlayer) {
        activePlayer->collect();
        std::printf("== transcript of %s (up to the crash)\n%s", scenarioName.c_str(),
                    joinLines(activePlayer->lines).c_str());
        std::fflush(stdout);
    }
    void* address = info->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "unknown module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        char path[MAX_PATH];
        if (GetModuleFileNameA(module, path, sizeof path)) {
            const char* slash = std::strrchr(path, '\\');
            std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
        }
    }
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    std::fprintf(stderr, "plumewake-host: crashed with exception 0x%08lX in %s at +0x%" PRIXPTR "\n",
                 info->ExceptionRecord->ExceptionCode, name, module ? offset : reinterpret_cast<std::uintptr_t>(address));
    std::fflush(stderr);
    ExitProcess(exitCrashed);
}

// The soak or the reload cycles, in a working directory of their own.
int playLongRun(const Options& options) {
    std::error_code ignored;
    LongRun run;
    run.plugin = fs::absolute(options.plugin, ignored);
    run.workDir = options.workDir.empty() ? fs::temp_directory_path(ignored) / "plumewake-host" / "soak"
                                          : options.workDir;
    run.workDir = fs::absolute(run.workDir, ignored);
    run.seed = options.seedGiven ? options.seed : std::random_device()();
    resetHost();
    connectScriptFiber();
    return options.soak ? playSoak(run, options.soakFrames) : playReloads(run, options.reloadCycles);
}

Scenario readScenarioFile(const fs::path& path) {
    std::string text;
    if (!readBytes(path, text)) {
        throw RunError{"cannot read " + path.string(), exitBadInput};
    }
    std::istringstream input(text);
    return readScenario(input, path.string());
}

// Plays the scenario, prints the transcript and the log (unless told not to) whatever happened,
// then judges the run: a step that failed, a breach of the host's rules, a difference from the
// expected files.
int playScenario(const Options& options) {
    const fs::path scenarioFile = options.scenario;
    Scenario scenario = readScenarioFile(scenarioFile);
    std::error_code ignored;
    fs::path pluginPath = fs::absolute(options.plugin, ignored);
    fs::path workDir = options.workDir;
    if (workDir.empty()) {
        workDir = fs::temp_directory_path(ignored) / "plumewake-host" / scenarioFile.stem();
    }
    workDir = fs::absolute(workDir, ignored);
    fs::path scenarioPath = fs::absolute(scenarioFile, ignored);
    fs::path transcriptFile = options.transcriptFile.empty() ? fs::path() : fs::absolute(options.transcriptFile, ignored);

    resetHost();
    world = scenario.world;
    connectScriptFiber();
    ScenarioPlayer player(scenario, pluginPath);
    activePlayer = &player;
    scenarioName = scenarioFile.filename().string();
    std::optional<RunError> failure;
    try {
        prepareWorkDir(workDir, scenario);
        fs::current_path(workDir);
        player.play();
    } catch (const RunError& runError) {
        player.collect();
        failure = runError;
    }
    activePlayer = nullptr;

    std::string transcript = joinLines(player.lines);
    std::printf("== transcript of %s\n%s", scenarioName.c_str(), transcript.c_str());
    fs::path logFile = workDir / "Plumewake.log";
    // Printing a log of millions of lines back through Wine costs far more than the plug-in took to
    // write it, so a timed run leaves it out.
    if (!options.logUnprinted) {
        printLog(logFile);
    }
    std::fflush(stdout);
    int status = exitDone;
    if (!transcriptFile.empty() && !writeBytes(transcriptFile, transcript)) {
        report(RunError{"cannot write " + transcriptFile.string()});
        status = exitRunFailed;
    }
    if (failure) {
        throw *failure;
    }
    if (player.breached()) {
        report(RunError{"the plug-in broke the host's rules (BREACH lines above)"});
        status = exitRunFailed;
    }
    if (options.check && !checkExpectations(scenarioPath, transcript, logFile)) {
        status = exitRunFailed;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    // Transcripts keep "\n" line ends, like the expected files they are compared with.
    _setmode(_fileno(stdout), _O_BINARY);
    try {
        Options options = parseOptions(argc, argv);
        return options.scenario.empty() ? playLongRun(options) : playScenario(options);
    } catch (const RunError& error) {
        report(error);
        return error.status;
    }
}
