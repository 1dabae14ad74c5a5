// The command line of the project's own programs: options with a value or without, --help, and one
// way of refusing a malformed line. Like the common argument parsers, it ends the program itself:
// the usage on stdout and status 0 for --help or -h, a message and the usage on stderr and
// status 2 for anything it cannot read.
#pragma once

#include <string>
#include <vector>

class CommandLine {
public:
    // PROGRAM names the program in messages; USAGE ends in a line end.
    CommandLine(const char* program, const char* usage);

    // The options it reads. GIVEN, when there, says whether the option was on the line.
    void flag(const char* name, bool& given);
    void number(const char* name, unsigned long long& value, bool* given = nullptr);
    void text(const char* name, std::string& value, bool* given = nullptr);
    // The words that are not options, in order; without it such a word is refused.
    void operands(std::vector<std::string>& words);
    // Words starting with PREFIX are left for another reader.
    void passOn(const char* prefix);

    void read(int argc, char** argv) const;

    // Refuses the line for what only the program can judge, such as two options that exclude
    // each other.
    [[noreturn]] void refuse(const std::string& why) const;

private:
    enum class Kind { Flag, Number, Text };
    struct Option {
        std::string name;
        Kind kind;
        void* target;
        bool* given;
    };

    const char* program_;
    const char* usage_;
    std::vector<Option> options_;
    std::vector<std::string>* operands_ = nullptr;
    std::vector<std::string> passOn_;
};
