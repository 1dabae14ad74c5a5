/*
 * Options are registered with pointers to the caller's variables, then read walks argv once and
 * stores each value straight through them. So registration must come before read, and the
 * variables must outlive it. Anything malformed ends in refuse, which exits, so read returns only
 * once it has accepted or passed over each word.
 */
#include "command-line/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// A count or a seed: decimal digits only, within 64 bits.
bool readWholeNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long result = 0;
    for (char c : text) {
        unsigned long long digit = static_cast<unsigned long long>(c - '0');
        // Tests for overflow before multiplying: at 1844674407370955161 a next digit 5 still fits
        // and gives the 64-bit maximum, while 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (result > (std::numeric_limits<unsigned long long>::max() - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

} // namespace

CommandLine::CommandLine(const char* program, const char* usage) : program_(program), usage_(usage) {}

// The target is stored untyped, so the kind must match the variable's type for the casts in read.
void CommandLine::flag(const char* name, bool& given) { options_.push_back({name, Kind::Flag, &given, nullptr}); }

void CommandLine::number(const char* name, unsigned long long& value, bool* given) {
    options_.push_back({name, Kind::Number, &value, given});
}

void CommandLine::text(const char* name, std::string& value, bool* given) {
    options_.push_back({name, Kind::Text, &value, given});
}

void CommandLine::operands(std::vector<std::string>& words) { operands_ = &words; }

void CommandLine::passOn(const char* prefix) { passOn_.push_back(prefix); }

void CommandLine::read(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_, stdout);
            std::exit(0);
        }
        bool passed = false;
        // Prefixes are tried before the options, so one that also matches a registered name hides
        // that option.
        for (const std::string& prefix : passOn_) {
            passed = passed || arg.compare(0, prefix.size(), prefix) == 0;
        }
        if (passed) {
            continue;
        }
        const Option* option = nullptr;
        for (const Option& known : options_) {
            option = arg == known.name ? &known : option;
        }
        if (!option) {
            // A lone "-" or "-5" counts as an option here, never as an operand.
            if (arg.rfind("-", 0) == 0 || !operands_) {
                refuse("unknown argument " + arg);
            }
            operands_->push_back(arg);
            continue;
        }
        if (option->given) {
            *option->given = true;
        }
        if (option->kind == Kind::Flag) {
            *static_cast<bool*>(option->target) = true;
            continue;
        }
        if (i + 1 == argc) {
            refuse(arg + " needs a value");
        }
        // The next word is taken as it stands, even "--help" or one with a leading dash.
        const std::string value = argv[++i];
        if (option->kind == Kind::Text) {
            *static_cast<std::string*>(option->target) = value;
        } else if (!readWholeNumber(value, *static_cast<unsigned long long*>(option->target))) {
            refuse(arg + " takes a whole number in decimal digits, not '" + value + "'");
        }
    }
}

void CommandLine::refuse(const std::string& why) const {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n%s", program_, why.c_str(), usage_);
    std::exit(2);
}
