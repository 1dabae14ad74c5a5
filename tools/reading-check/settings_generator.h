// Seeded random settings files, mixing the cases of the settings table, made alike on Windows and
// natively: the generator uses its own arithmetic only, no library distribution or formatting.
#pragma once

#include <cstdint>
#include <string>

struct Random {
    std::uint64_t state;

    std::uint64_t next();
    // 0 to count - 1.
    std::uint32_t below(std::uint32_t count);
    bool percent(std::uint32_t chance);
};

// The bytes of one settings file: BOMs, signs, exponents, huge and tiny values, exact float
// midpoints, overlong digit strings, stray characters, commas, NULs, Ctrl-Z and every line end.
std::string makeSettingsFile(Random& random);

// What the Windows text-mode stream hands the reader: the bytes up to the first Ctrl-Z, each CR LF
// turned into LF.
std::string windowsTextMode(const std::string& bytes);
