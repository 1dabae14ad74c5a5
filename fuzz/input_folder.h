// Where each fuzzer input runs: a private folder for its files, in memory when the machine offers
// it and removed at exit, while the fuzzer's own folder (its corpus, its artifacts) is the working
// directory between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support-base/files.h"

inline std::filesystem::path fuzzerFolder;
inline std::filesystem::path inputFolder;

// Makes the input folder; called once, from LLVMFuzzerInitialize.
inline void makeInputFolder(const std::string& prefix) {
    fuzzerFolder = std::filesystem::current_path();
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    inputFolder = makeTemporaryFolder(prefix, base);
    std::atexit([] { std::filesystem::remove_all(inputFolder); });
}

// Back in the fuzzer's own folder, where libFuzzer writes; also before an abort.
inline void leaveInputFolder() { std::filesystem::current_path(fuzzerFolder); }

// Enters the input folder and writes the input there as Plumewake.ini.
inline void enterInputFolderWith(const std::uint8_t* data, std::size_t size) {
    std::filesystem::current_path(inputFolder);
    writeBytes("Plumewake.ini", std::string(reinterpret_cast<const char*>(data), size));
}
