// plumewake-host: plays a scenario against a real plug-in DLL, the way the game would run it.
// It loads the plug-in with LoadLibrary, runs its registered script on a fiber frame by frame
// while the timeline plays, unloads it with FreeLibrary, and prints what the host saw.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_link.h"
#include "scenario.h"
#include "world.h"

namespace fs = std::filesystem;

namespace {

// Exit codes: a run that went wrong, a malformed scenario or command line.
constexpr int runFailed = 1;
// main returns this before any plug-in is loaded: for a bad command line, an unreadable scenario
// file or one that does not parse. reportCrash exits with 3, so a script calling the host can tell
// the three outcomes apart.
constexpr int badInput = 2;

// A failure while playing: the transcript so far is still printed.
struct RunError {
    // main prints this to stderr after the transcript and the log.
    std::string message;
};

// An empty workDir stands for a folder under the temp directory named after the scenario, and an
// empty transcriptFile means that no extra copy is written.
struct Options {
    fs::path scenario;
    fs::path plugin = "Plumewake.asi";
    fs::path workDir;
    fs::path transcriptFile;
    bool check = false;
};

// ---- the script on its fiber -------------------------------------------------------------

LPVOID hostFiber = nullptr;
// Null until the first frame that finds a registered entry; resumeScript creates the fiber and
// dropScript deletes it.
LPVOID scriptFiber = nullptr;
// Belongs to the current scriptFiber: set when its entry returns, and cleared together with the
// fiber so that a later script can run.
bool scriptEnded = false;
// True while the script's fiber runs, false while the host's does.
bool inScript = false;

// The breach joins the same list as the other events, so collect prints it at the point where it
// happened and Player::breached finds it at the end of the run.
void recordBreach(const std::string& what) {
    HostEvent breach;
    breach.kind = HostEventKind::Breach;
    breach.what = what;
    hostEvents.push_back(breach);
}

void CALLBACK scriptFiberMain(LPVOID entry) {
    reinterpret_cast<void (*)()>(entry)();
    // A fiber must never return: that would end the thread.
    scriptEnded = true;
    for (;;) {
        SwitchToFiber(hostFiber);
    }
}

// Runs the script from where it last stopped until it waits or returns; both switch back to
// hostFiber, and the call then returns here. Because the fiber is made on first use, registering
// an entry runs none of its code.
void resumeScript() {
    if (!scriptFiber) {
        if (!registeredEntry) {
            throw RunError{"no script is registered, so there is nothing to run"};
        }
        scriptFiber = CreateFiber(0, scriptFiberMain, reinterpret_cast<LPVOID>(registeredEntry));
        if (!scriptFiber) {
            throw RunError{"CreateFiber failed"};
        }
    }
    // Tested before the switch, so the frame in which the entry returns still counts as played.
    // With a Frame step of 3 and an entry that returns at once, the first frame passes and the
    // second throws.
    if (scriptEnded) {
        throw RunError{"the script has returned from its entry and cannot be resumed"};
    }
    // The flag must enclose the switch exactly: linkWait uses it to refuse waits made elsewhere,
    // and dropScript uses it to spare the fiber that is executing.
    inScript = true;
    SwitchToFiber(scriptFiber);
    inScript = false;
}

// The script is gone once it is unregistered; its stack is freed without unwinding, as the game does.
void dropScript() {
    // Deleting the running fiber would end the host's thread with it. A script that unregisters
    // itself therefore keeps its fiber for now, and unload calls this again once control is back
    // with the host.
    if (scriptFiber && !inScript) {
        DeleteFiber(scriptFiber);
        scriptFiber = nullptr;
        scriptEnded = false;
    }
}

void linkRegister(void* module, void (*entry)()) { hostRegister(module, entry); }

void linkUnregister(void* module) {
    // Compared before hostUnregister runs, so the answer does not depend on what that call does to
    // registeredModule. Unregistering some other module leaves the current fiber alone.
    bool ours = module != nullptr && module == registeredModule;
    hostUnregister(module);
    if (ours) {
        dropScript();
    }
}

void linkWait(std::uint32_t milliseconds) {
    // A wait called from DllMain, for example, runs on the host's own fiber, so there is no script
    // to suspend. The breach is recorded and the call returns at once.
    if (!inScript) {
        recordBreach("scriptWait outside the registered script");
        return;
    }
    // Recorded before the switch, so the wait is in the list when the step's events are collected.
    // The length does not delay anything here: the next frame resumes the script whether it asked
    // for 0 or 500 milliseconds.
    hostRecordWait(milliseconds);
    SwitchToFiber(hostFiber);
}

// Filled by position, so the order must follow the members of HostLink.
const HostLink link = {linkRegister, linkUnregister, linkWait,
                       hostNativeInit, hostNativePush64, hostNativeCall};

// ---- the clock -----------------------------------------------------------------------------

ULONGLONG WINAPI hostClock() { return hostTickCount(); }

// Points the plug-in's import of KERNEL32.dll!GetTickCount64 at the host's clock.
void redirectClock(HMODULE module) {
    // A module handle is the address the module is mapped at, and the offsets in its headers count
    // from there, hence the base added to each of them below.
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        throw RunError{"the plug-in imports nothing, so its clock cannot be set"};
    }
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        // DLL names are compared without regard to case. A matching DLL that lacks the function
        // does not end the search; the loop goes on to the next descriptor.
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "KERNEL32.dll") != 0) {
            continue;
        }
        // Names come from the lookup table; the loader has overwritten the address table.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
        // The two tables run in parallel: the third name belongs to the third address. Both
        // pointers must advance together, also when an entry is skipped.
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal holds a number instead of the offset of a name, so following it
            // as an offset would read unrelated memory.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetTickCount64") != 0) {
                continue;
            }
            DWORD previous;
            // The address table may be read-only once the loader has finished, so the page is
            // opened for this one write and its old protection is put back afterwards.
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                                PAGE_READWRITE, &previous)) {
                throw RunError{"cannot make the plug-in's import table writable"};
            }
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&hostClock);
            // VirtualProtect fails without a place to store the old protection, so previous serves
            // as both input and output.
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, previous, &previous);
            return;
        }
    }
    throw RunError{"the plug-in does not import GetTickCount64 from KERNEL32.dll, so scenario "
                   "time cannot be exact (use 'clock real' for a plug-in with another clock)"};
}

// ---- playing ---------------------------------------------------------------------------------

std::string hex(std::uint64_t value) {
    // The longest result is "0x" with 16 digits and the terminator, 19 bytes. The spelling has to
    // match what describe prints for a handle, because collect searches for it as text; 255 gives
    // 0xFF.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, value);
    return buffer;
}

// Plays the steps in order and gathers the transcript in lines, printing nothing itself. It keeps
// a reference to the scenario, which must outlive it. A step that cannot go on throws RunError,
// and the caller then collects whatever events that step still produced.
class Player {
public:
    Player(const Scenario& scenario, const fs::path& pluginPath)
        : scenario_(scenario), pluginPath_(pluginPath) {}

    std::vector<std::string> lines;

    void play() {
        for (const Step& step : scenario_.steps) {
            // Written before the step runs, so after a failure or a crash the last "> " line names
            // the step that caused it.
            lines.push_back("> " + step.text);
            run(step);
            collect();
        }
        // A scenario that leaves the plug-in loaded gets an unload here, so detaching is exercised
        // and shows in the transcript too.
        if (plugin_) {
            lines.push_back("> unload (end of scenario)");
            unload();
            collect();
        }
        // A patched import alone does not prove that the plug-in uses it. If frames ran and the
        // host's clock was not read once, the steps that advance time had no effect on the
        // plug-in, so the run fails.
        if (!scenario_.realClock && framesRun_ > 0 && clockReads == 0) {
            throw RunError{"the plug-in ran " + std::to_string(framesRun_) +
                           " frames without reading the host's clock: its GetTickCount64 import "
                           "was not redirected, or it keeps time some other way"};
        }
    }

    // Events since the last step, one line each; the plug-in's own module handle reads "plugin".
    void collect() {
        // The two counters mark how far each list has been shown, and the lists are not emptied
        // here. With shown_ at 3 and five events, entries 3 and 4 are added. This lets unload, a
        // failed run and reportCrash call collect again without repeating a line.
        for (; shown_ < hostEvents.size(); ++shown_) {
            const HostEvent& event = hostEvents[shown_];
            std::string line = describe(event);
            bool moduleEvent = event.kind == HostEventKind::Register || event.kind == HostEventKind::Unregister;
            // A module's address can change from run to run, which would make transcripts differ.
            // The text from the last occurrence of the handle to the end of the line is replaced.
            if (moduleEvent && event.value == reinterpret_cast<std::uintptr_t>(loadedModule_)) {
                line.replace(line.rfind(hex(event.value)), std::string::npos, "plugin");
            }
            lines.push_back(line);
        }
        for (; breachesShown_ < world.effectBreaches.size(); ++breachesShown_) {
            lines.push_back("BREACH " + world.effectBreaches[breachesShown_]);
        }
    }

    // Looks through the whole run, not just the events since the last step, and needs both lists
    // because effect breaches are kept apart from the other events.
    bool breached() const {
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

private:
    void run(const Step& step) {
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
            // On the real clock the step takes real time; otherwise it just moves world.clock
            // forward and returns immediately.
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
            // A hold also counts as a fresh press in the next frame, while world.pressed stays 1
            // through later frames until a Release step.
            pressAnswer_ = 1;
            world.pressed = 1;
            break;
        case StepKind::Release:
            // Also withdraws a press that no frame has seen yet: Press followed directly by
            // Release shows the script nothing.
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
    void frame() {
        world.justPressed = pressAnswer_;
        resumeScript();
        world.justPressed = 0;
        pressAnswer_ = 0;
        ++framesRun_;
    }

    void load() {
        std::wstring path = pluginPath_.wstring();
        plugin_ = LoadLibraryW(path.c_str());
        if (!plugin_) {
            throw RunError{"LoadLibrary failed for " + pluginPath_.string() + " (error " +
                           std::to_string(GetLastError()) + ")"};
        }
        loadedModule_ = plugin_;
        // LoadLibraryW has already run static initialisers and DllMain, so clock calls made there
        // went to the system's clock. The redirect covers what comes after, which includes every
        // frame of the script.
        if (!scenario_.realClock) {
            redirectClock(plugin_);
        }
    }

    void unload() {
        std::wstring path = pluginPath_.wstring();
        // From here on the host takes no calls: whatever the plug-in still asks is a breach.
        world.unloaded = true;
        BOOL freed = FreeLibrary(plugin_);
        plugin_ = nullptr;
        if (!freed) {
            throw RunError{"FreeLibrary failed (error " + std::to_string(GetLastError()) + ")"};
        }
        // FreeLibrary also succeeds when it merely lowers the reference count. Looking the module
        // up by its path shows whether it has really gone.
        if (GetModuleHandleW(path.c_str())) {
            throw RunError{"the plug-in is still loaded after FreeLibrary"};
        }
        // Catches a fiber that linkUnregister did not drop, because the plug-in did not unregister
        // or did so from inside its script.
        dropScript();
        // Collected now so that the events of the unload come before the line about effects left
        // running.
        collect();
        // The plug-in leaves running trails to the host at unload; the host's ledger shows them.
        if (!world.liveEffects.empty()) {
            std::string left = "# still running in the host:";
            for (const LiveEffect& effect : world.liveEffects) {
                // The address comparison recognises the first effect, which follows a space; the
                // later ones follow a comma.
                left += std::string(&effect == &world.liveEffects.front() ? " " : ", ") + "effect " +
                        std::to_string(effect.handle) + " on entity " + std::to_string(effect.entity) +
                        " bone " + std::to_string(effect.bone);
            }
            lines.push_back(left);
        }
    }

    static DWORD WINAPI idleThread(LPVOID) { return 0; }

    // The plug-in sees thread attach and detach in DllMain, and should do nothing with them.
    static void startAndJoinThread() {
        HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
        if (!thread) {
            throw RunError{"CreateThread failed"};
        }
        // Waiting for the thread to end makes sure that the attach and detach calls are over
        // before the step's events are collected.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }

    const Scenario& scenario_;
    fs::path pluginPath_;
    HMODULE plugin_ = nullptr;
    // Still known after unload, to name the handle in the unregistration.
    HMODULE loadedModule_ = nullptr;
    std::size_t shown_ = 0;
    std::size_t breachesShown_ = 0;
    // Kept apart from world.justPressed until a frame begins; frame copies it over and then clears
    // both.
    std::int32_t pressAnswer_ = 0;
    std::uint64_t framesRun_ = 0;
};

// ---- files and checks -------------------------------------------------------------------------

bool readBytes(const fs::path& path, std::string& bytes) {
    // Binary mode keeps carriage returns, which the log checks depend on. A file that cannot be
    // opened gives false and leaves bytes as it was; an empty file counts as read and gives an
    // empty string.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
    return true;
}

bool writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Flushing first brings out write errors still held in the buffer. A file that could not be
    // opened also gives false.
    return static_cast<bool>(file.flush());
}

// Each piece keeps its line feed, so joining them gives back the text exactly. "a\nb" yields "a\n"
// and "b", "a\n" yields one piece, and an empty text yields none.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start + 1));
    }
    if (start < text.size()) {
        result.push_back(text.substr(start));
    }
    return result;
}

// A line with its carriage return and line feed spelled out, so a wrong line end shows.
std::string visible(const std::string& line) {
    std::string shown;
    for (char c : line) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

// Whole-output comparison that names the first line that differs.
bool sameText(const char* what, const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return true;
    }
    std::vector<std::string> want = splitLines(expected);
    std::vector<std::string> got = splitLines(actual);
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) {
        ++i;
    }
    std::fprintf(stderr, "%s differs at line %zu:\n  expected: %s\n  actual:   %s\n", what, i + 1,
                 i < want.size() ? visible(want[i]).c_str() : "(end)",
                 i < got.size() ? visible(got[i]).c_str() : "(end)");
    return false;
}

// Compares with the scenario's siblings NAME.transcript and NAME.log; without NAME.log the
// run must leave no log at all.
bool checkExpectations(const fs::path& scenario, const std::string& transcript, const fs::path& logFile) {
    fs::path expectedTranscript = fs::path(scenario).replace_extension(".transcript");
    fs::path expectedLog = fs::path(scenario).replace_extension(".log");
    std::string want;
    bool ok = true;
    if (!readBytes(expectedTranscript, want)) {
        std::fprintf(stderr, "cannot read %s\n", expectedTranscript.string().c_str());
        // The log is still checked after this, so one run reports both problems.
        ok = false;
    } else {
        ok = sameText("transcript", want, transcript) && ok;
    }
    std::string log;
    bool logExists = readBytes(logFile, log);
    if (readBytes(expectedLog, want)) {
        if (!logExists) {
            std::fprintf(stderr, "Plumewake.log was expected but not written\n");
            ok = false;
        } else {
            // sameText stands on the left so that it runs, and prints its difference, even when ok
            // is already false.
            ok = sameText("Plumewake.log", want, log) && ok;
        }
    } else if (logExists) {
        std::fprintf(stderr, "Plumewake.log was written, but %s does not exist\n",
                     expectedLog.string().c_str());
        ok = false;
    }
    return ok;
}

void printLog(const fs::path& logFile) {
    std::string log;
    if (!readBytes(logFile, log)) {
        std::printf("== Plumewake.log: none\n");
        return;
    }
    std::printf("== Plumewake.log (%zu bytes)\n", log.size());
    for (std::string line : splitLines(log)) {
        // The size is tested first because line.size() - 2 would wrap round to a huge number for a
        // shorter line.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            line.resize(line.size() - 2);
        } else {
            line = visible(line) + "   <- no CRLF line end";
        }
        std::printf("%s\n", line.c_str());
    }
}

const char usage[] =
    "usage: plumewake-host [--plugin FILE] [--workdir DIR] [--transcript FILE] [--check] SCENARIO\n"
    "  --plugin FILE      the plug-in to load (default Plumewake.asi)\n"
    "  --workdir DIR      the game's working directory for the run, made if missing\n"
    "                     (default %TEMP%\\plumewake-host\\SCENARIO-NAME)\n"
    "  --transcript FILE  also write the transcript to FILE\n"
    "  --check            compare with SCENARIO's .transcript and .log files beside it\n";

// An option that lacks its value falls through to the last branch, since it starts with "--", and
// so does a second scenario name. When an option is repeated, the later value wins.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--workdir" && hasValue) {
            options.workDir = argv[++i];
        } else if (arg == "--transcript" && hasValue) {
            options.transcriptFile = argv[++i];
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg.rfind("--", 0) != 0 && options.scenario.empty()) {
            options.scenario = arg;
        } else {
            return false;
        }
    }
    return !options.scenario.empty();
}

// Puts the scenario's files in the working directory, and removes those it does not give.
void prepareWorkDir(const fs::path& dir, const Scenario& scenario) {
    // The error code just keeps these calls from throwing; the is_directory test decides whether
    // the folder is usable.
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir)) {
        throw RunError{"cannot create the working directory " + dir.string()};
    }
    const std::pair<const char*, const std::optional<std::string>*> files[] = {
        {"Plumewake.ini", &scenario.settings}, {"Plumewake.log", &scenario.staleLog}};
    for (const auto& [name, content] : files) {
        fs::remove(dir / name, error);
        // Content that is present but empty makes an empty file, whereas absent content leaves no
        // file. The difference matters for the log, whose mere existence is checked later.
        if (content->has_value() && !writeBytes(dir / name, **content)) {
            throw RunError{std::string("cannot write ") + name + " in " + dir.string()};
        }
    }
}

// The run being played, so that a crash can still show what the host saw.
Player* activePlayer = nullptr;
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
    // Outside play there is no player, and just the location of the crash is reported.
    if (activePlayer) {
        activePlayer->collect();
        std::printf("== transcript of %s (up to the crash)\n%s", scenarioName.c_str(),
                    joinLines(activePlayer->lines).c_str());
        std::fflush(stdout);
    }
    void* address = info->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "unknown module";
    // Finds the module that contains the faulting address. The flag for an unchanged count means
    // that there is no reference to give back.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        char path[MAX_PATH];
        if (GetModuleFileNameA(module, path, sizeof path)) {
            const char* slash = std::strrchr(path, '\\');
            std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
        }
    }
    // An offset from the module's base stays comparable between runs even if the load address
    // moves. When no module is found, the absolute address is printed instead.
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    std::fprintf(stderr, "plumewake-host: crashed with exception 0x%08lX in %s at +0x%" PRIXPTR "\n",
                 info->ExceptionRecord->ExceptionCode, name, module ? offset : reinterpret_cast<std::uintptr_t>(address));
    std::fflush(stderr);
    ExitProcess(3);
}

} // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    // Transcripts keep "\n" line ends, like the expected files they are compared with.
    _setmode(_fileno(stdout), _O_BINARY);

    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return badInput;
    }
    std::string text;
    if (!readBytes(options.scenario, text)) {
        std::fprintf(stderr, "plumewake-host: cannot read %s\n", options.scenario.string().c_str());
        return badInput;
    }
    Scenario scenario;
    ScenarioError error;
    std::istringstream input(text);
    if (!readScenario(input, scenario, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", options.scenario.string().c_str(), error.line,
                     error.message.c_str());
        return badInput;
    }

    // All paths are made absolute here, before current_path moves to the working directory; a
    // relative one would afterwards point somewhere else.
    std::error_code ignored;
    fs::path pluginPath = fs::absolute(options.plugin, ignored);
    fs::path workDir = options.workDir;
    if (workDir.empty()) {
        workDir = fs::temp_directory_path(ignored) / "plumewake-host" / options.scenario.stem();
    }
    workDir = fs::absolute(workDir, ignored);
    fs::path scenarioPath = fs::absolute(options.scenario, ignored);
    fs::path transcriptFile = options.transcriptFile.empty() ? fs::path() : fs::absolute(options.transcriptFile, ignored);

    // The order matters: the scenario's world goes in after the reset, and the link must be
    // connected before play, because a plug-in registers its script while it is being loaded.
    resetHost();
    world = scenario.world;
    connectHost(&link);
    // A thread must become a fiber before it can switch to one. This is the fiber that linkWait
    // and a finished script return to.
    hostFiber = ConvertThreadToFiber(nullptr);
    Player player(scenario, pluginPath);
    activePlayer = &player;
    scenarioName = options.scenario.filename().string();
    std::string failure;
    try {
        prepareWorkDir(workDir, scenario);
        fs::current_path(workDir);
        player.play();
    } catch (const RunError& runError) {
        // Picks up the events of the step that threw, which play had no chance to collect.
        player.collect();
        failure = runError.message;
    }

    activePlayer = nullptr;
    std::string transcript = joinLines(player.lines);
    std::printf("== transcript of %s\n%s", options.scenario.filename().string().c_str(), transcript.c_str());
    fs::path logFile = workDir / "Plumewake.log";
    printLog(logFile);
    std::fflush(stdout);
    int status = 0;
    if (!transcriptFile.empty() && !writeBytes(transcriptFile, transcript)) {
        std::fprintf(stderr, "plumewake-host: cannot write %s\n", transcriptFile.string().c_str());
        status = runFailed;
    }
    // A failed run ends here, after its transcript and log are printed but without comparing them,
    // since an incomplete transcript would just add a misleading difference. A breach does not
    // stop the comparison below.
    if (!failure.empty()) {
        std::fprintf(stderr, "plumewake-host: %s\n", failure.c_str());
        return runFailed;
    }
    if (player.breached()) {
        std::fprintf(stderr, "plumewake-host: the plug-in broke the host's rules (BREACH lines above)\n");
        status = runFailed;
    }
    if (options.check && !checkExpectations(scenarioPath, transcript, logFile)) {
        status = runFailed;
    }
    return status;
}
