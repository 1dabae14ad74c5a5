#include "bundled-host/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

// Frames or milliseconds beyond this are surely a typo, and would keep the host busy for hours.
constexpr std::int64_t largestCount = 1000000;

struct Failure {
    std::string message;
};

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> result;
    for (std::string word; words >> word;) {
        result.push_back(word);
    }
    return result;
}

std::int64_t parseInteger(const std::string& word, std::int64_t lowest, std::int64_t highest,
                          const char* what) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (word.empty() || *end != '\0') {
        throw Failure{"'" + word + "' is not " + what};
    }
    if (errno == ERANGE || value < lowest || value > highest) {
        throw Failure{std::string(what) + " " + word + " is out of range (" + std::to_string(lowest) +
                      " to " + std::to_string(highest) + ")"};
    }
    return value;
}

std::int32_t parseHandle(const std::string& word, const char* what) {
    return static_cast<std::int32_t>(parseInteger(word, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max(), what));
}

std::vector<std::int32_t> parseHandles(const std::vector<std::string>& words, const char* what) {
    if (words.size() < 2) {
        throw Failure{words[0] + " needs at least one value"};
    }
    std::vector<std::int32_t> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
        values.push_back(parseHandle(words[i], what));
    }
    return values;
}

void expectWords(const std::vector<std::string>& words, std::size_t least, std::size_t most,
                 const char* usage) {
    if (words.size() < least || words.size() > most) {
        throw Failure{"expected '" + std::string(usage) + "'"};
    }
}

std::string parseBytes(const std::vector<std::string>& words) {
    std::string bytes;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& pair = words[i];
        char* end = nullptr;
        unsigned long value = pair.size() == 2 ? std::strtoul(pair.c_str(), &end, 16) : 0;
        if (pair.size() != 2 || *end != '\0') {
            throw Failure{"'" + pair + "' is not a byte: write two hexadecimal digits, like 0D"};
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

class Reader {
public:
    Reader(std::istream& input, Scenario& scenario) : input_(input), scenario_(scenario) {}

    void run() {
        for (std::string raw; nextLine(raw);) {
            std::string text = withoutComment(raw);
            if (!text.empty()) {
                command(text);
            }
        }
        if (!loaded_ && !unloaded_) {
            throw Failure{"the scenario never loads the plug-in: add a line 'load'"};
        }
    }

    int line() const { return line_; }

private:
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
            if (withoutComment(raw) == "end") {
                return content;
            }
            content += raw + "\r\n";
        }
        line_ = start;
        throw Failure{name + " block is not closed: add a line 'end' after its content"};
    }

    void beforeLoad(const std::string& what) {
        if (loaded_ || unloaded_) {
            throw Failure{what + " must come before 'load'"};
        }
    }

    void whileLoaded(const std::string& what) {
        if (!loaded_) {
            throw Failure{"'" + what + "' needs the plug-in loaded: add 'load' before it"};
        }
    }

    void step(StepKind kind, const std::string& text, std::int64_t value = 0,
              std::vector<std::int32_t> values = {}) {
        Step entry;
        entry.kind = kind;
        entry.line = line_;
        entry.text = text;
        entry.value = value;
        entry.values = std::move(values);
        scenario_.steps.push_back(entry);
    }

    void command(const std::string& text) {
        std::vector<std::string> words = splitWords(text);
        const std::string& name = words[0];
        HostWorld& world = scenario_.world;
        if (name == "settings") {
            beforeLoad("settings");
            if (settingsSeen_) {
                throw Failure{"settings are given twice"};
            }
            settingsSeen_ = true;
            if (words.size() == 1) {
                scenario_.settings = block("settings");
            } else if (words[1] == "none" && words.size() == 2) {
                scenario_.settings.reset();
            } else if (words[1] == "bytes" && words.size() > 2) {
                scenario_.settings = parseBytes(words);
            } else {
                throw Failure{"expected 'settings' with its lines up to 'end', 'settings none' or "
                              "'settings bytes 38 36 ...'"};
            }
        } else if (name == "stale-log") {
            beforeLoad("stale-log");
            expectWords(words, 1, 1, "stale-log");
            scenario_.staleLog = block("stale-log");
        } else if (name == "clock") {
            beforeLoad("clock");
            expectWords(words, 2, 2, "clock real' or 'clock MILLISECONDS");
            scenario_.realClock = words[1] == "real";
            if (!scenario_.realClock) {
                world.clock = static_cast<std::uint64_t>(
                    parseInteger(words[1], 0, std::numeric_limits<std::int64_t>::max(), "a clock reading"));
            }
        } else if (name == "character") {
            beforeLoad("character");
            expectWords(words, 2, 2, "character HANDLE");
            world.character = parseHandle(words[1], "a character handle");
        } else if (name == "vehicle") {
            beforeLoad("vehicle");
            if (words.size() < 2) {
                throw Failure{"expected 'vehicle HANDLE bone=index ...'"};
            }
            std::int32_t vehicle = parseHandle(words[1], "a vehicle handle");
            if (vehicle == 0) {
                throw Failure{"vehicle 0 means on foot; give the vehicle another handle"};
            }
            if (world.bones.count(vehicle)) {
                throw Failure{"vehicle " + words[1] + " is declared twice"};
            }
            auto& bones = world.bones[vehicle];
            for (std::size_t i = 2; i < words.size(); ++i) {
                std::size_t equals = words[i].find('=');
                if (equals == std::string::npos || equals == 0) {
                    throw Failure{"'" + words[i] + "' is not a bone: write name=index, like exhaust=3"};
                }
                std::string bone = words[i].substr(0, equals);
                if (bones.count(bone)) {
                    throw Failure{"bone " + bone + " is given twice"};
                }
                bones[bone] = parseHandle(words[i].substr(equals + 1), "a bone index");
            }
        } else if (name == "asset" || name == "effects") {
            std::vector<std::int32_t> values =
                parseHandles(words, name == "asset" ? "an asset answer" : "an effect handle");
            if (loaded_) {
                step(name == "asset" ? StepKind::Asset : StepKind::Effects, text, 0, values);
            } else {
                beforeLoad(name);
                Step change;
                change.kind = name == "asset" ? StepKind::Asset : StepKind::Effects;
                change.values = values;
                applyWorldStep(change, world);
            }
        } else if (name == "load") {
            expectWords(words, 1, 1, "load");
            if (loaded_ || unloaded_) {
                throw Failure{"the plug-in is loaded only once per scenario"};
            }
            loaded_ = true;
            step(StepKind::Load, text);
        } else if (name == "unload") {
            expectWords(words, 1, 1, "unload");
            whileLoaded(name);
            loaded_ = false;
            unloaded_ = true;
            step(StepKind::Unload, text);
        } else if (name == "frame") {
            expectWords(words, 1, 2, "frame' or 'frame COUNT");
            whileLoaded(name);
            std::int64_t count = words.size() == 2 ? parseInteger(words[1], 1, largestCount, "a frame count") : 1;
            step(StepKind::Frame, text, count);
        } else if (name == "wait") {
            expectWords(words, 2, 2, "wait MILLISECONDS");
            step(StepKind::Wait, text, parseInteger(words[1], 0, largestCount, "a number of milliseconds"));
        } else if (name == "press") {
            expectWords(words, 1, 2, "press' or 'press ANSWER");
            whileLoaded(name);
            step(StepKind::Press, text, words.size() == 2 ? parseHandle(words[1], "a control answer") : 1);
        } else if (name == "hold" || name == "release" || name == "leave" || name == "thread") {
            expectWords(words, 1, 1, name.c_str());
            whileLoaded(name);
            step(name == "hold" ? StepKind::Hold : name == "release" ? StepKind::Release
                 : name == "leave" ? StepKind::Leave : StepKind::Thread, text);
        } else if (name == "enter") {
            expectWords(words, 2, 2, "enter VEHICLE");
            whileLoaded(name);
            std::int32_t vehicle = parseHandle(words[1], "a vehicle handle");
            if (!world.bones.count(vehicle)) {
                throw Failure{"vehicle " + words[1] + " is not declared: add 'vehicle " + words[1] +
                              " bone=index ...' before 'load'"};
            }
            step(StepKind::Enter, text, vehicle);
        } else {
            throw Failure{"unknown command '" + name + "'"};
        }
    }

    std::istream& input_;
    Scenario& scenario_;
    int line_ = 0;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool settingsSeen_ = false;
};

} // namespace

bool readScenario(std::istream& input, Scenario& scenario, ScenarioError& error) {
    scenario = Scenario();
    Reader reader(input, scenario);
    try {
        reader.run();
    } catch (const Failure& failure) {
        error.line = reader.line();
        error.message = failure.message;
        return false;
    }
    return true;
}

void applyWorldStep(const Step& step, HostWorld& target) {
    if (step.values.empty()) {
        return;
    }
    // The listed answers come first, in order; the last one then goes on.
    std::vector<std::int32_t> queued(step.values.begin(), step.values.end() - 1);
    if (step.kind == StepKind::Asset) {
        target.assetLoadedAnswers.assign(queued.begin(), queued.end());
        target.assetLoaded = step.values.back();
    } else if (step.kind == StepKind::Effects) {
        target.effectHandles.assign(queued.begin(), queued.end());
        target.nextEffectHandle = step.values.back();
    }
}
