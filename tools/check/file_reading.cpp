#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/check/names.h"
#include "tools/check/report.h"
#include "tools/check/safe_write.h"

namespace {

// opened: whether the plug-in's reader may be shown opening the file; a pipe or a device would
// block it, and it reads there as a file that cannot be opened.
CheckResult cannotRead(const std::string& path, const std::string& reason, bool opened, std::ostream& out) {
    std::ifstream file;
    if (opened) {
        file.open(filePath(path));
    } else {
        file.setstate(std::ios::failbit);
    }
    const LogLines lines = readLikeThePlugin(file, 2);
    out << escaped(path) << ": cannot be read: " << reason << ".\n";
    const std::vector<std::string> near = nearNames(path);
    for (const std::string& name : near) {
        out << "Beside it lies " << inQuotes(name) << ": rename it to Plumewake.ini, the only name the "
            << "plug-in reads." << hiddenEnding(name) << "\n";
    }
    showLog(lines, out);
    out << "Without the file the plug-in polls control 0 and starts no smoke. Plumewake.ini belongs "
           "in the folder the game runs from, beside ScriptHookV.dll.\n";
    return {unreadable, {}};
}

// The file's characters as a stream in this mode gives them, read once into a string of its size.
std::string readAll(const std::string& path, std::ios::openmode mode, std::uintmax_t size) {
    std::ifstream file(filePath(path), mode);
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    std::vector<char> chunk(1 << 16);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    return text;
}

// The bytes after the file's first Ctrl-Z, read in chunks; empty when it holds none.
std::string afterFirstCtrlZ(const std::string& path) {
    std::ifstream raw(filePath(path), std::ios::binary);
    std::vector<char> chunk(1 << 16);
    std::string after;
    bool found = false;
    while (raw.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || raw.gcount() > 0) {
        const char* begin = chunk.data();
        const char* end = begin + raw.gcount();
        if (!found) {
            const void* ctrlZ = std::memchr(begin, '\x1A', static_cast<std::size_t>(end - begin));
            found = ctrlZ != nullptr;
            begin = found ? static_cast<const char*>(ctrlZ) + 1 : end;
        }
        if (found) {
            after.append(begin, end);
        }
    }
    return after;
}

CheckResult check(const std::string& path, const ReportForm& form, std::ostream& out) {
    if (refusedAsDevice(path)) {
        return cannotRead(path, "it is the name of a Windows device, not of a file, so the plug-in cannot use it",
                          false, out);
    }
    std::error_code error;
    const std::filesystem::file_status type = std::filesystem::status(filePath(path), error);
    if (std::filesystem::is_directory(type)) {
        return cannotRead(path, "it is a folder, not a file", true, out);
    }
    if (std::filesystem::exists(type) && !std::filesystem::is_regular_file(type)) {
        return cannotRead(path, "it is not a file but a pipe or a device, which the plug-in cannot use", false, out);
    }
    errno = 0;
    std::ifstream file(filePath(path));
    if (!file.is_open()) {
        return cannotRead(path, errno ? std::strerror(errno) : "it cannot be opened", true, out);
    }
    const LogLines lines = readLikeThePlugin(file, logLinesKept(form));

    // The same characters again, as the text-mode stream gave them to the reader.
    const std::uintmax_t size = std::filesystem::file_size(filePath(path), error);
    const std::string text = readAll(path, std::ios::in, error ? 0 : size);
    // Windows' text-mode stream ends a file at a Ctrl-Z byte: what follows never reaches the reader.
    const std::string afterCtrlZ = text.find('\x1A') == std::string::npos ? afterFirstCtrlZ(path) : "";
    return reportOn({text, afterCtrlZ, lines, namesBeside(path)}, path, fileNameOf(path), form, out);
}

// The report wrapped to the form's width; a file the plug-in never reads is never used whole.
template <typename Check>
CheckResult reported(const std::string& path, std::ostream& out, const ReportForm& form, Check check) {
    std::ostringstream report;
    CheckResult result = check(report);
    if (result.status == wholeFileUsed && !isThePluginsName(path)) {
        result.status = partIgnored;
    }
    out << wrapped(report.str(), form.width);
    return result;
}

} // namespace

CheckResult checkSettingsFile(const std::string& path, std::ostream& out, const ReportForm& form) {
    return reported(path, out, form, [&](std::ostream& into) { return check(path, form, into); });
}

CheckResult checkSettingsText(const std::string& path, const std::string& bytes, std::ostream& out,
                              const ReportForm& form) {
    return reported(path, out, form, [&](std::ostream& into) {
        const std::string text = asTextModeReads(bytes);
        std::istringstream stream(text);
        const LogLines lines = readLikeThePlugin(stream, logLinesKept(form));
        const std::size_t ctrlZ = bytes.find('\x1A');
        return reportOn({text, ctrlZ == std::string::npos ? "" : bytes.substr(ctrlZ + 1), lines, namesBeside(path)},
                        path, fileNameOf(path), form, into);
    });
}
