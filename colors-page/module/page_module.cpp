// The checker's own reading, report and repair for the colour page, built to WebAssembly: the
// page hands bytes in through one buffer and takes each answer back as a record of 32-bit words,
// so that no message, rule or number format is written twice.
#include <cstdint>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tools/check/names.h"
#include "tools/check/reading.h"
#include "tools/check/repair.h"
#include "tools/check/report.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

std::string input;
std::vector<std::uint32_t> record;
// The texts the last answer points into, kept until the next call.
std::vector<std::string> texts;

void word(std::uint32_t value) {
    record.push_back(value);
}

void text(std::string value) {
    texts.push_back(std::move(value));
}

// Every text of the answer as its address and length, after the words already there.
const std::uint32_t* answer() {
    for (const std::string& t : texts) {
        word(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(t.data())));
        word(static_cast<std::uint32_t>(t.size()));
    }
    return record.data();
}

void startAnswer() {
    record.clear();
    texts.clear();
    texts.reserve(8); // the addresses handed out stay put while the answer is built
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The bytes as Windows' text-mode stream, which the plug-in reads through, gives them: a Ctrl-Z
// ends the file, and CR LF becomes LF.
ReadSettings inTextMode(const char* bytes, std::size_t size) {
    ReadSettings read;
    const char* const ctrlZ = static_cast<const char*>(std::memchr(bytes, '\x1A', size));
    const char* const end = ctrlZ ? ctrlZ : bytes + size;
    read.text.reserve(static_cast<std::size_t>(end - bytes));
    for (const char* from = bytes; from < end;) {
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        cr = cr ? cr : end;
        read.text.append(from, cr);
        if (cr < end && (cr + 1 == end || cr[1] != '\n')) {
            read.text += '\r';
        }
        from = cr + 1;
    }
    if (ctrlZ) {
        read.afterCtrlZ.assign(ctrlZ + 1, bytes + size);
    }
    return read;
}

// The settings file as the page saves it: CR LF line ends, the control id, one group a line.
std::string settingsText(std::int32_t control, const float* values, std::size_t groups) {
    std::string file = std::to_string(control) + "\r\n";
    file.reserve(groups * 16 + 16);
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t n = 0; n < 4; ++n) {
            file += plainText(values[4 * g + n]);
            file += n == 3 ? "\r\n" : " ";
        }
    }
    return file;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line;
        all += '\n';
    }
    return all;
}

} // namespace

// Room for size bytes of input; the next call reads them.
PAGE_EXPORT(input) char* inputOf(std::uint32_t size) {
    input.assign(size, '\0');
    return input.data();
}

// The input, a settings file's bytes, read as the plug-in reads it on Windows and reported on as
// the checker does under the name given (UTF-8). The answer: control, groups, the address of the
// groups' values (four floats each), the stop's place, line and column, the log lines not kept;
// then the texts: the headline, the report, the stop's why, the log lines kept, the name shown.
PAGE_EXPORT(read) const std::uint32_t* readFile(std::uint32_t nameSize, std::uint32_t all) {
    startAnswer();
    const std::string name = input.substr(0, nameSize);
    ReadSettings read = inTextMode(input.data() + nameSize, input.size() - nameSize);
    input.clear();
    input.shrink_to_fit();
    ReportForm form;
    form.all = all != 0;
    TextBuffer buffer(read.text.data(), read.text.size());
    std::istream file(&buffer);
    read.log = readLikeThePlugin(file, logLinesKept(form));
    std::ostringstream report;
    const CheckResult result = reportOn(read, name, name, form, report);
    const std::string unwrapped = report.str();
    word(static_cast<std::uint32_t>(toggleControl));
    word(static_cast<std::uint32_t>(smokeColors.size()));
    word(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(smokeColors.data())));
    word(result.stop.place);
    word(static_cast<std::uint32_t>(result.stop.line));
    word(static_cast<std::uint32_t>(result.stop.column));
    word(static_cast<std::uint32_t>(read.log.more));
    text(unwrapped.substr(0, unwrapped.find('\n')));
    text(wrapped(unwrapped, form.width));
    text(result.stop.why);
    text(joined(read.log.first));
    text(escaped(name));
    return answer();
}

namespace {

// The player's answers that follow a file's bytes in the input: a line and 1 to keep, 0 to drop,
// a 32-bit word each.
RepairChoices choicesAt(std::size_t at, std::uint32_t count) {
    RepairChoices choices;
    for (std::uint32_t n = 0; n < count && at + 8 <= input.size(); ++n, at += 8) {
        std::uint32_t pair[2];
        std::memcpy(pair, input.data() + at, sizeof pair);
        choices[pair[0]] = pair[1] != 0;
    }
    return choices;
}

} // namespace

// The input, a file's bytes then choices answers, repaired. The answer: whether a file is
// written, whether a repair is worth offering at all, the marked lines to ask about, each one's
// line; then the texts: the repaired bytes, the changes one a line, why nothing can be written,
// and for each marked line where it is, the answer that keeps its numbers (empty when it holds
// none to keep) and the one that drops it.
PAGE_EXPORT(repair) const std::uint32_t* repairFile(std::uint32_t size, std::uint32_t choices) {
    startAnswer();
    const RepairChoices answers = choicesAt(size, choices);
    input.resize(size);
    const Repair repair = repairSettings(input, answers);
    word(repair.written);
    word(repairApplies(repair));
    word(static_cast<std::uint32_t>(repair.asked.size()));
    text(repair.bytes);
    text(joined(repair.changes));
    text(repair.refusal);
    for (const MarkedNumbers& marked : repair.asked) {
        word(static_cast<std::uint32_t>(marked.line));
        ChoiceWords words = choiceWords(marked);
        text(std::move(words.about));
        text(marked.numbers.empty() ? std::string() : std::move(words.keep));
        text(std::move(words.drop));
    }
    return answer();
}

// The input, a file's bytes, the bytes a repair of it gave, then the choices it was made with:
// the first number the player wrote that the given bytes lose, in words, or nothing.
PAGE_EXPORT(lost) const std::uint32_t* lostFile(std::uint32_t size, std::uint32_t repairedSize,
                                                std::uint32_t choices) {
    startAnswer();
    const Repair repair = repairSettings(input.substr(0, size), choicesAt(size + repairedSize, choices));
    text(lostNumber(repair.text, repair.kept, input.substr(size, repairedSize)));
    return answer();
}

// The input, a field's text, as one whole number of the kind the plug-in reads there (int when
// whole is set, else float): whether it is one, and its bits.
PAGE_EXPORT(number) const std::uint32_t* wholeNumber(std::uint32_t whole) {
    startAnswer();
    const std::size_t begin = nextNonSpace(input, 0);
    std::size_t end = input.size();
    while (end > begin && isSpace(input[end - 1])) {
        --end;
    }
    TextBuffer buffer(input.data() + begin, end - begin);
    std::istream in(&buffer);
    in.imbue(readingLocale());
    std::int32_t integer = 0;
    float real = 0;
    if (whole) {
        in >> integer;
    } else {
        in >> real;
    }
    word(begin < end && !in.fail() && buffer.position() == end - begin);
    word(whole ? static_cast<std::uint32_t>(integer) : bitsOf(real));
    return answer();
}

// The float as the page writes it in a field and a file.
PAGE_EXPORT(plain) const std::uint32_t* plainNumber(float value) {
    startAnswer();
    text(plainText(value));
    return answer();
}

// The input, groups' values four floats each, saved with the control id: the file's bytes, and
// the lines Plumewake.log begins with when the plug-in reads it (at most kept of them).
PAGE_EXPORT(save) const std::uint32_t* saveFile(std::int32_t control, std::uint32_t kept) {
    startAnswer();
    std::vector<float> values(input.size() / sizeof(float));
    std::memcpy(values.data(), input.data(), values.size() * sizeof(float));
    input.clear();
    input.shrink_to_fit();
    std::string file = settingsText(control, values.data(), values.size() / 4);
    std::string lines;
    if (kept > 0) {
        TextBuffer buffer(file.data(), file.size());
        std::istream in(&buffer);
        lines = joined(readLikeThePlugin(in, kept).first);
    }
    text(std::move(file));
    text(std::move(lines));
    return answer();
}

// The input, UTF-8 text such as a file's name, escaped as the report shows a name.
PAGE_EXPORT(escaped) const std::uint32_t* escapedText() {
    startAnswer();
    text(escaped(input));
    return answer();
}
