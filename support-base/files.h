// Whole files byte for byte, the files of a folder and a fresh temporary folder to work in: for
// the tests, the tools' tests, the fuzzer, the benchmarks and the bundled host. Platform-neutral.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// The file's bytes as stored, with no line-end translation; false when it cannot be opened.
inline bool readBytes(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
    return true;
}

// The file's bytes as stored; empty when it cannot be opened.
inline std::string readBytes(const std::filesystem::path& path) {
    std::string bytes;
    readBytes(path, bytes);
    return bytes;
}

// Replaces the file's content with exactly these bytes; false when they cannot all be written.
inline bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    return static_cast<bool>(file.flush());
}

// The text of a file of these lines, each ending in `lineEnd`.
inline std::string withLineEnds(const std::vector<std::string>& lines, const char* lineEnd) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + lineEnd;
    }
    return text;
}

// The names of the files in `folder` that end in `extension` (".scenario"), without it, sorted.
inline std::vector<std::string> fileNamesIn(const std::filesystem::path& folder,
                                            const std::string& extension) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a fresh, empty folder PREFIX-<random hex> under `base` and returns its path.
inline std::filesystem::path makeTemporaryFolder(const std::string& prefix,
                                                 const std::filesystem::path& base =
                                                     std::filesystem::temp_directory_path()) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) | seed());
    for (;;) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::filesystem::path folder = base / (prefix + "-" + suffix);
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
}

// A fresh temporary folder that is the working directory while this lives; afterwards the
// previous working directory is back and the folder is gone with all it holds.
class InTemporaryFolder {
public:
    explicit InTemporaryFolder(const std::string& prefix)
        : previous_(std::filesystem::current_path()), folder_(makeTemporaryFolder(prefix)) {
        std::filesystem::current_path(folder_);
    }
    ~InTemporaryFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    InTemporaryFolder(const InTemporaryFolder&) = delete;
    InTemporaryFolder& operator=(const InTemporaryFolder&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};
