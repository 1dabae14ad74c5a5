// The checker's one place that knows each platform's files: how a path typed by the player is
// opened, which names are devices, what is a link, and the writer that replaces a player's file so
// that no failure, kill or concurrent edit leaves it other than as it was or as repaired.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// A path in UTF-8, as the command line gives it, for the standard library's files: on Windows the
// narrow calls would take it in the ANSI code page and miss every name outside it.
std::filesystem::path filePath(const std::string& path);

// Whether the last part of the path is a Windows device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, with any extension and in any case) or the path names a device (\\.\ and \\?\).
bool isWindowsDeviceName(const std::string& path);

// Whether the path must be refused as a device before anything opens it: on Windows a device
// name opens the device wherever it stands, and reading COM1 waits for ever.
bool refusedAsDevice(const std::string& path);

// The characters that a text-mode stream gives for these stored bytes: on Windows CR LF as LF and
// nothing from the first Ctrl-Z on; elsewhere the bytes as they are.
std::string asTextModeReads(const std::string& bytes);

// A file read for rewriting, with what the replacement keeps of it.
struct ReadForRewrite {
    bool read = false;   // bytes holds the whole file
    std::string bytes;   // as stored
    std::string link;    // why it is not rewritten: a link, and where it leads; empty when it may be
    std::uint32_t mode = 0;                      // the permissions, or on Windows the attributes
    std::int64_t accessed = 0, modified = 0;     // nanoseconds, or on Windows FILETIME units
    std::int64_t created = 0;                    // on Windows only
};

// Reads the regular file at path whole, never through a link: a symbolic link, a file with more
// than one name or a reparse point is not read and link says so.
ReadForRewrite readForRewrite(const std::string& path);

// The steps of a replacement, in order, at each of which the tests make it fail or stop.
enum class WriteStep {
    backupCreated,  // a fresh file beside the original, for its copy
    backupWritten,  // the original's bytes in it
    backupFlushed,  // on disk, with the original's mode and times
    backupNamed,    // under the first backup name not taken
    repairCreated,  // a fresh file beside the original, for the repaired bytes
    repairWritten,
    repairFlushed,  // on disk, with the original's mode
    readAgain,      // the original read again and compared with what the repair was made from
    replaced,       // the repaired file renamed over the original
    count
};

// What a test seam does at a step: go on, fail there as a full disk fails, or stop there as a kill
// stops the process, leaving every file as it stands.
enum class AtStep { goOn, fail, stop };
using StepSeam = std::function<AtStep(WriteStep)>;

struct Replacement {
    bool replaced = false;
    bool changed = false; // not replaced because path no longer held the original, or became a link
    std::string backup;  // the name the original is kept under, when it is
    std::string message; // when not replaced: what happened, which files exist and what each holds
};

// Keeps the original beside path under path.bak (path.bak2... the first name not taken, a link or
// not), then replaces path by the repaired bytes, unless path no longer holds original or became a
// link. Nothing is written through a link and no existing name is overwritten but path itself.
Replacement replaceKeepingBackup(const std::string& path, const ReadForRewrite& original, const std::string& repaired,
                                 const StepSeam& seam = {});

// Whether a name is free to be created: nothing stands there, not even a dangling link.
bool nameIsFree(const std::string& path);
