/*
 * Turns scenario text into a Scenario, one line at a time. A Reader strips each line's comment,
 * splits the rest into words and looks the first one up in a command table, whose entry says when
 * the command may come, how many words it takes and which handler runs. Setup handlers fill the
 * starting world and files, while timeline handlers append steps for later playback. Block
 * commands pull further lines through the same line reader, so the line count stays right for
 * errors. Failures are thrown as RunError, to which readScenario adds the status and position.
 */
#include "bundled-host/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "bundled-host/run_error.h"

namespace {

// Frames or milliseconds beyond this are surely a typo, and would keep the host busy for hours.
constexpr std::int64_t largestCount = 1000000;

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> result;
    for (std::string word; words >> word;) {
        result.push_back(word);
    }
    return result;
}

// Accepts a whole decimal word within the two inclusive bounds; the last argument names the
// expected value in the messages.
std::int64_t parseInteger(const std::string& word, std::int64_t lowest, std::int64_t highest,
                          const char* what) {
    const char* begin = word.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    // Parsing stops at the first character outside the number, so '12x' leaves end at 'x' and is
    // refused. An empty word, as from 'exhaust=', would pass the end test and read as 0.
    if (word.empty() || *end != '\0') {
        throw RunError{"'" + word + "' is not " + what};
    }
    if (errno == ERANGE || value < lowest || value > highest) {
        throw RunError{std::string(what) + " " + word + " is out of range (" + std::to_string(lowest) +
                      " to " + std::to_string(highest) + ")"};
    }
    return value;
}

// The bounds are those of int32, so the cast cannot lose anything.
std::int32_t parseHandle(const std::string& word, const char* what) {
    return static_cast<std::int32_t>(parseInteger(word, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max(), what));
}

// words[0] is the command's name, so values start at index 1. One value at least is required,
// since applyWorldStep ignores an empty list.
std::vector<std::int32_t> parseHandles(const std::vector<std::string>& words, const char* what) {
    if (words.size() < 2) {
        throw RunError{words[0] + " needs at least one value"};
    }
    std::vector<std::int32_t> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
        values.push_back(parseHandle(words[i], what));
    }
    return values;
}

// Skips the words 'settings' and 'bytes': 'settings bytes 38 36' gives the two bytes 0x38 and
// 0x36, with no line end added.
std::string parseBytes(const std::vector<std::string>& words) {
    std::string bytes;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& pair = words[i];
        char* end = nullptr;
        // end stays null unless the word has two characters, so the test below must check the size
        // before it reads through end.
        unsigned long value = pair.size() == 2 ? std::strtoul(pair.c_str(), &end, 16) : 0;
        if (pair.size() != 2 || *end != '\0') {
            throw RunError{"'" + pair + "' is not a byte: write two hexadecimal digits, like 0D"};
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Keeps everything before a '#'; block contents are taken verbatim instead.
std::string withoutComment(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

using Words = std::vector<std::string>;

// Command holds a pointer to a Reader member, so the class name must be declared first.
class Reader;

// When a command may come: before 'load', as it sets up the world; while the plug-in is loaded;
// or anywhere, with the handler deciding.
enum class Phase { Setup, Loaded, Any };

struct Command {
    const char* name;
    // The words a line may have, its name counted, and the usage that a wrong count shows;
    // no usage when the handler checks the words itself.
    std::size_t least;
    std::size_t most;
    // Printed between single quotes, which is why a usage with two forms closes and reopens them
    // in its middle.
    const char* usage;
    Phase phase;
    void (Reader::*handle)(const Words& words);
};

constexpr std::size_t anyCount = std::numeric_limits<std::size_t>::max();

// Holds the state of one pass over the input. loaded_ and unloaded_ give three stages: both false
// before 'load', loaded_ alone while loaded, unloaded_ alone after 'unload'.
class Reader {
public:
    Reader(std::istream& input, Scenario& scenario) : input_(input), scenario_(scenario) {}

    void run() {
        for (std::string raw; nextLine(raw);) {
            text_ = withoutComment(raw);
            if (!text_.empty()) {
                command(splitWords(text_));
            }
        }
        // 'unload' clears loaded_, so both flags are needed to tell that a load ever happened.
        if (!loaded_ && !unloaded_) {
            throw RunError{"the scenario never loads the plug-in: add a line 'load'"};
        }
    }

    int line() const { return line_; }

private:
    // Defined after the class, because its rows take the addresses of the handlers.
    static const Command commands[];

    // Checks where the command may come and its count of words, then hands it to its handler.
    void command(const Words& words);

    // Both run and block read through here, so line_ counts block contents too. It returns false
    // at the end of the input and leaves line_ at the last line read.
    bool nextLine(std::string& raw) {
        if (!std::getline(input_, raw)) {
            return false;
        }
        ++line_;
        // Editors on Windows may start the file with a UTF-8 byte-order mark.
        if (line_ == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            raw.erase(0, 3);
        }
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        return true;
    }

    // The lines up to one that reads "end", each written with a Windows line end.
    std::string block(const std::string& name) {
        int start = line_;
        std::string content;
        for (std::string raw; nextLine(raw);) {
            // The closing line may be indented or carry a comment, so a block cannot contain a
            // line that reads just 'end'.
            if (withoutComment(raw) == "end") {
                return content;
            }
            // nextLine has removed any '\r', so a scenario saved with either line end gives the
            // same content.
            content += raw + "\r\n";
        }
        // The whole input has been read by now; going back makes the error point at the line that
        // opened the block.
        line_ = start;
        throw RunError{name + " block is not closed: add a line 'end' after its content"};
    }

    void beforeLoad(const std::string& what) {
        if (loaded_ || unloaded_) {
            throw RunError{what + " must come before 'load'"};
        }
    }

    // Stamps the step with the current line and command text, so playback can refer back to the
    // scenario.
    void step(StepKind kind, std::int64_t value = 0, std::vector<std::int32_t> values = {}) {
        Step entry;
        entry.kind = kind;
        entry.line = line_;
        entry.text = text_;
        entry.value = value;
        entry.values = std::move(values);
        scenario_.steps.push_back(entry);
    }

    void settings(const Words& words) {
        if (settingsSeen_) {
            throw RunError{"settings are given twice"};
        }
        settingsSeen_ = true;
        if (words.size() == 1) {
            // An empty block still sets the optional, which means an empty file; only 'settings
            // none' means no file.
            scenario_.settings = block("settings");
        } else if (words[1] == "none" && words.size() == 2) {
            scenario_.settings.reset();
        } else if (words[1] == "bytes" && words.size() > 2) {
            scenario_.settings = parseBytes(words);
        } else {
            throw RunError{"expected 'settings' with its lines up to 'end', 'settings none' or "
                           "'settings bytes 38 36 ...'"};
        }
    }

    void staleLog(const Words&) { scenario_.staleLog = block("stale-log"); }

    void clock(const Words& words) {
        // Any word other than 'real' must parse as a reading from 0 up.
        scenario_.realClock = words[1] == "real";
        if (!scenario_.realClock) {
            scenario_.world.clock = static_cast<std::uint64_t>(
                parseInteger(words[1], 0, std::numeric_limits<std::int64_t>::max(), "a clock reading"));
        }
    }

    void character(const Words& words) { scenario_.world.character = parseHandle(words[1], "a character handle"); }

    void vehicle(const Words& words) {
        HostWorld& world = scenario_.world;
        std::int32_t vehicle = parseHandle(words[1], "a vehicle handle");
        if (vehicle == 0) {
            throw RunError{"vehicle 0 means on foot; give the vehicle another handle"};
        }
        // Checked before the lookup below, which creates the entry. A vehicle without bones thus
        // still counts as declared, for this test and for enter.
        if (world.bones.count(vehicle)) {
            throw RunError{"vehicle " + words[1] + " is declared twice"};
        }
        auto& bones = world.bones[vehicle];
        for (std::size_t i = 2; i < words.size(); ++i) {
            std::size_t equals = words[i].find('=');
            // A missing '=' or an empty name is refused; an empty index is left for parseHandle to
            // refuse.
            if (equals == std::string::npos || equals == 0) {
                throw RunError{"'" + words[i] + "' is not a bone: write name=index, like exhaust=3"};
            }
            std::string bone = words[i].substr(0, equals);
            if (bones.count(bone)) {
                throw RunError{"bone " + bone + " is given twice"};
            }
            bones[bone] = parseHandle(words[i].substr(equals + 1), "a bone index");
        }
    }

    // Asset answers or effect handles: the world before 'load', a step of the timeline after it.
    template <StepKind kind>
    void worldChange(const Words& words) {
        std::vector<std::int32_t> values =
            parseHandles(words, kind == StepKind::Asset ? "an asset answer" : "an effect handle");
        // While loaded, the change waits in the timeline for its turn instead of altering the
        // starting world.
        if (loaded_) {
            step(kind, 0, values);
            return;
        }
        // loaded_ is false here, so this throws only after 'unload'.
        beforeLoad(words[0]);
        Step change;
        change.kind = kind;
        change.values = values;
        applyWorldStep(change, scenario_.world);
    }

    void load(const Words&) {
        // unloaded_ is tested as well, so a second 'load' is refused even after an 'unload'.
        if (loaded_ || unloaded_) {
            throw RunError{"the plug-in is loaded only once per scenario"};
        }
        loaded_ = true;
        step(StepKind::Load);
    }

    void unload(const Words&) {
        loaded_ = false;
        unloaded_ = true;
        step(StepKind::Unload);
    }

    void frame(const Words& words) {
        // A bare 'frame' is one frame; a given count must be 1 to 1000000.
        step(StepKind::Frame, words.size() == 2 ? parseInteger(words[1], 1, largestCount, "a frame count") : 1);
    }

    void wait(const Words& words) {
        // Zero is allowed, and a wait may also stand before 'load' or after 'unload'.
        step(StepKind::Wait, parseInteger(words[1], 0, largestCount, "a number of milliseconds"));
    }

    void press(const Words& words) {
        step(StepKind::Press, words.size() == 2 ? parseHandle(words[1], "a control answer") : 1);
    }

    void enter(const Words& words) {
        std::int32_t vehicle = parseHandle(words[1], "a vehicle handle");
        // Vehicles are declared before 'load' and entered after it, so the list is complete here.
        // Vehicle 0 can never be declared, so 'enter 0' fails too.
        if (!scenario_.world.bones.count(vehicle)) {
            throw RunError{"vehicle " + words[1] + " is not declared: add 'vehicle " + words[1] +
                           " bone=index ...' before 'load'"};
        }
        step(StepKind::Enter, vehicle);
    }

    // For commands that carry no value: the kind alone goes into the template argument, so one
    // handler serves several table rows.
    template <StepKind kind>
    void plainStep(const Words&) {
        step(kind);
    }

    std::istream& input_;
    // Filled in place through the reference, so the caller's Scenario must outlive the Reader.
    Scenario& scenario_;
    int line_ = 0;
    // The command being read, as written (without its comment).
    std::string text_;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool settingsSeen_ = false;
};

// A new command needs a row here. Rows marked Phase::Any get no phase check from the table, so
// their handlers must do any that they need.
const Command Reader::commands[] = {
    // The world and the files before the plug-in is loaded.
    {"settings", 1, anyCount, nullptr, Phase::Setup, &Reader::settings},
    {"stale-log", 1, 1, "stale-log", Phase::Setup, &Reader::staleLog},
    {"clock", 2, 2, "clock real' or 'clock MILLISECONDS", Phase::Setup, &Reader::clock},
    {"character", 2, 2, "character HANDLE", Phase::Setup, &Reader::character},
    {"vehicle", 2, anyCount, "vehicle HANDLE bone=index ...", Phase::Setup, &Reader::vehicle},
    {"asset", 1, anyCount, nullptr, Phase::Any, &Reader::worldChange<StepKind::Asset>},
    {"effects", 1, anyCount, nullptr, Phase::Any, &Reader::worldChange<StepKind::Effects>},
    // The timeline.
    {"load", 1, 1, "load", Phase::Any, &Reader::load},
    {"unload", 1, 1, "unload", Phase::Loaded, &Reader::unload},
    {"frame", 1, 2, "frame' or 'frame COUNT", Phase::Loaded, &Reader::frame},
    {"wait", 2, 2, "wait MILLISECONDS", Phase::Any, &Reader::wait},
    {"press", 1, 2, "press' or 'press ANSWER", Phase::Loaded, &Reader::press},
    {"hold", 1, 1, "hold", Phase::Loaded, &Reader::plainStep<StepKind::Hold>},
    {"release", 1, 1, "release", Phase::Loaded, &Reader::plainStep<StepKind::Release>},
    {"enter", 2, 2, "enter VEHICLE", Phase::Loaded, &Reader::enter},
    {"leave", 1, 1, "leave", Phase::Loaded, &Reader::plainStep<StepKind::Leave>},
    {"thread", 1, 1, "thread", Phase::Loaded, &Reader::plainStep<StepKind::Thread>},
};

void Reader::command(const Words& words) {
    const std::string& name = words[0];
    for (const Command& known : commands) {
        if (name != known.name) {
            continue;
        }
        // The phase is checked before the word count: 'frame 1 2' ahead of 'load' is told about
        // the missing load, not about its words.
        if (known.phase == Phase::Setup) {
            beforeLoad(name);
        } else if (known.phase == Phase::Loaded && !loaded_) {
            throw RunError{"'" + name + "' needs the plug-in loaded: add 'load' before it"};
        }
        // A null usage skips the count check, so such handlers must test the size before they
        // index past the name.
        if (known.usage && (words.size() < known.least || words.size() > known.most)) {
            throw RunError{"expected '" + std::string(known.usage) + "'"};
        }
        (this->*known.handle)(words);
        return;
    }
    throw RunError{"unknown command '" + name + "'"};
}

} // namespace

Scenario readScenario(std::istream& input, const std::string& name) {
    Scenario scenario;
    Reader reader(input, scenario);
    try {
        reader.run();
    } catch (RunError& error) {
        // RunError defaults to a failed run; everything thrown while reading is bad input instead.
        error.status = exitBadInput;
        // For a scenario that never loads the plug-in, this is the last line read.
        error.where = name + ":" + std::to_string(reader.line());
        // Rethrows the same object, with the status and position just set.
        throw;
    }
    return scenario;
}

void applyWorldStep(const Step& step, HostWorld& target) {
    // The code below takes the last value, which an empty list does not have.
    if (step.values.empty()) {
        return;
    }
    // The listed answers come first, in order; the last one then goes on.
    std::vector<std::int32_t> queued(step.values.begin(), step.values.end() - 1);
    // 'asset 0 0 1' queues 0 and 0 and sets assetLoaded to 1. A single value queues nothing, and
    // assign drops answers still queued from an earlier change.
    if (step.kind == StepKind::Asset) {
        target.assetLoadedAnswers.assign(queued.begin(), queued.end());
        target.assetLoaded = step.values.back();
    } else if (step.kind == StepKind::Effects) {
        target.effectHandles.assign(queued.begin(), queued.end());
        target.nextEffectHandle = step.values.back();
    }
}
