/*
 * Judges a settings file by its name and looks for lookalikes in its folder, through
 * std::filesystem. nearNames does the listing, and namesBeside turns its result into notes,
 * leaving out backups. A folder that cannot be listed gives an empty result instead of an
 * exception.
 */
#include <algorithm>
#include <filesystem>

#include "tools/check/names.h"
#include "tools/check/reading.h"

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool isThePluginsName(const std::string& path) {
    return namesThePluginsFile(fileNameOf(path));
}

std::vector<std::string> nearNames(const std::string& path) {
    namespace fs = std::filesystem;
    // A bare file name has an empty parent path, which cannot be listed, so "." stands for the
    // current folder.
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::string squeezed = lowercase(name);
        squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), ' '), squeezed.end());
        // "Plumewake (1).ini" squeezes to "plumewake(1).ini" and is near. The exact name in any
        // case is not, but "Plumewake .ini" is, because that test keeps the spaces.
        const bool near = squeezed.rfind("plumewake", 0) == 0 && lowercase(name) != "plumewake.ini" &&
                          (squeezed.find(".ini") != std::string::npos ||
                           (squeezed.size() > 4 && squeezed.compare(squeezed.size() - 4, 4, ".txt") == 0));
        if (near && !entry->is_directory(error)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesBeside(const std::string& path) {
    std::vector<std::string> notes;
    for (const std::string& name : nearNames(path)) {
        // A backup the repair kept is where the player expects it; the others look like the file.
        if (lowercase(name).find(".ini.bak") == std::string::npos) {
            notes.push_back("Beside it lies \"" + escaped(name) + "\": the plug-in never reads it.");
        }
    }
    return notes;
}
