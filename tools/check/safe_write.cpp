#include "tools/check/safe_write.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "tools/check/reading.h"

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// path.writing, path.writing2...: the name of a file being written shows that it is unfinished
// should a kill leave it behind.
std::string freshCandidate(const std::string& path, int n) {
    return path + ".writing" + (n > 1 ? std::to_string(n) : "");
}

std::string backupCandidate(const std::string& path, int n) {
    return path + ".bak" + (n > 1 ? std::to_string(n) : "");
}

} // namespace

bool isWindowsDeviceName(const std::string& path) {
    const std::string whole = upper(path);
    if (whole.compare(0, 4, "\\\\.\\") == 0 || whole.compare(0, 4, "\\\\?\\") == 0 ||
        whole.compare(0, 4, "//./") == 0 || whole.compare(0, 4, "//?/") == 0) {
        return true;
    }
    const std::size_t slash = whole.find_last_of("\\/:");
    std::string name = whole.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    // Windows drops trailing spaces from a name before it looks for a device: "NUL .txt" is NUL.
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") {
        return true;
    }
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

using Handle = HANDLE;
const Handle noHandle = INVALID_HANDLE_VALUE;

std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size);
    return result;
}

std::string narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

std::string failureReason() {
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "another program has the file open";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    default:
        return "Windows error " + std::to_string(GetLastError());
    }
}

void injectFailure() {
    SetLastError(ERROR_DISK_FULL);
}

std::wstring withoutPrefix(std::wstring path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + path.substr(8);
    }
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

// Where an open file really lies, its links followed; empty when Windows does not say.
std::wstring finalPath(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD size = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (size >= buffer.size()) {
        buffer.resize(size + 1);
        size = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    return size == 0 || size >= buffer.size() ? std::wstring() : withoutPrefix(std::wstring(buffer.data(), size));
}

// Whether the open file lies elsewhere than its folder and name say: its folder's own links, a
// mapped or substituted drive, are followed alike for both, so only a link in the file's place
// tells them apart. Wine shows a Linux symbolic link as the file it leads to, with one name and
// no reparse point, and this is where it shows.
bool liesElsewhere(const std::wstring& path, const std::wstring& lies) {
    std::vector<wchar_t> full(MAX_PATH);
    DWORD size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size >= full.size()) {
        full.resize(size + 1);
        size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    const std::wstring whole(full.data(), size);
    const std::size_t slash = whole.find_last_of(L"\\/");
    if (lies.empty() || size == 0 || slash == std::wstring::npos) {
        return false;
    }
    const HANDLE folder = CreateFileW(whole.substr(0, slash + 1).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::wstring expected = finalPath(folder);
    CloseHandle(folder);
    if (expected.empty()) {
        return false;
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    // A short 8.3 name reads back long.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(whole.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        expected += found.cFileName;
    } else {
        expected += whole.substr(slash + 1);
    }
    return _wcsicmp(lies.c_str(), expected.c_str()) != 0;
}

std::int64_t units(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

FILETIME fileTime(std::int64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value));
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
    return time;
}

Handle createFresh(const std::string& name) {
    return CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool alreadyExists() {
    return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool writeAll(Handle file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Flushes and closes the file; the backup takes the original's times too. Attributes are set by
// name after the close, since a read-only attribute would refuse the handle's own writes.
bool finish(Handle file, const std::string& name, const ReadForRewrite& original, bool times) {
    const FILETIME created = fileTime(original.created);
    const FILETIME accessed = fileTime(original.accessed);
    const FILETIME modified = fileTime(original.modified);
    bool done = (!times || SetFileTime(file, &created, &accessed, &modified)) && FlushFileBuffers(file);
    done = CloseHandle(file) && done;
    const DWORD kept = original.mode & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return done && (kept == 0 || SetFileAttributesW(wide(name).c_str(), kept));
}

void abandon(Handle file) {
    CloseHandle(file);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on any name that exists, a link included.
bool nameWithoutReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH);
}

bool replaceName(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool removeName(const std::string& name) {
    return DeleteFileW(wide(name).c_str());
}

void flushFolder(const std::string&) {
    // MOVEFILE_WRITE_THROUGH has already put the folder's entry on disk.
}

} // namespace

std::filesystem::path filePath(const std::string& path) {
    return std::filesystem::path(wide(path));
}

bool refusedAsDevice(const std::string& path) {
    return isWindowsDeviceName(path);
}

std::string asTextModeReads(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    return text;
}

bool nameIsFree(const std::string& path) {
    const std::wstring name = wide(path);
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Wine neither lists a dangling link nor gives its attributes, and a move without replacing
    // replaces it; only an exclusive create fails on it. The probe goes when it is closed.
    const HANDLE probe = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return !alreadyExists();
    }
    CloseHandle(probe);
    return true;
}

ReadForRewrite readForRewrite(const std::string& path) {
    ReadForRewrite result;
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return result;
    }
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const std::wstring lies = finalPath(file);
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return result;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || liesElsewhere(name, lies)) {
        result.link = "it is a link to " + inQuotes(narrow(lies.empty() ? L"another place" : lies)) +
                      ", and a repair here would change the file there. Repair that file where it lies, or put a "
                      "copy of it here in place of the link and repair the copy.";
    } else if (info.nNumberOfLinks > 1) {
        result.link = "the file has " + std::to_string(info.nNumberOfLinks) +
                      " names (hard links), and a repair would change it under every one. Copy it to a new "
                      "Plumewake.ini in place of this name and repair the copy.";
    }
    if (!result.link.empty()) {
        CloseHandle(file);
        return result;
    }
    result.mode = info.dwFileAttributes;
    result.created = units(info.ftCreationTime);
    result.accessed = units(info.ftLastAccessTime);
    result.modified = units(info.ftLastWriteTime);
    std::vector<char> chunk(1 << 16);
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) && got > 0) {
        result.bytes.append(chunk.data(), got);
    }
    CloseHandle(file);
    result.read = ok;
    return result;
}

#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using Handle = int;
const Handle noHandle = -1;

std::string failureReason() {
    return std::strerror(errno);
}

void injectFailure() {
    errno = ENOSPC;
}

Handle createFresh(const std::string& name) {
    int file;
    do {
        file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (file < 0 && errno == EINTR);
    return file;
}

bool alreadyExists() {
    return errno == EEXIST;
}

bool writeAll(Handle file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

timespec timeOf(std::int64_t nanoseconds) {
    timespec time;
    time.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    time.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return time;
}

// Flushes and closes the file with the original's mode; the backup takes its times too.
bool finish(Handle file, const std::string&, const ReadForRewrite& original, bool times) {
    const timespec both[2] = {timeOf(original.accessed), timeOf(original.modified)};
    bool done = fchmod(file, static_cast<mode_t>(original.mode)) == 0 && (!times || futimens(file, both) == 0) &&
                fsync(file) == 0;
    const int saved = errno;
    done = close(file) == 0 && done;
    if (!done && errno == 0) {
        errno = saved;
    }
    return done;
}

void abandon(Handle file) {
    close(file);
}

// link() never replaces a name that exists, a dangling link included; the fresh name then goes.
bool nameWithoutReplacing(const std::string& from, const std::string& to) {
    if (link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    unlink(from.c_str());
    return true;
}

bool replaceName(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool removeName(const std::string& name) {
    return unlink(name.c_str()) == 0;
}

// The rename is on disk only once the folder's entry is.
void flushFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        fsync(handle);
        close(handle);
    }
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

std::filesystem::path filePath(const std::string& path) {
    return std::filesystem::path(path);
}

bool refusedAsDevice(const std::string&) {
    return false;
}

std::string asTextModeReads(const std::string& bytes) {
    return bytes;
}

// A name that cannot be looked at counts as free: creating it then fails with the reason.
bool nameIsFree(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) != 0;
}

ReadForRewrite readForRewrite(const std::string& path) {
    ReadForRewrite result;
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0) {
        return result;
    }
    if (S_ISLNK(facts.st_mode)) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t size = readlink(path.c_str(), target.data(), PATH_MAX);
        result.link = "it is a symbolic link to " +
                      inQuotes(size > 0 ? std::string(target.data(), static_cast<std::size_t>(size)) : "another place") +
                      ", and a repair here would change the file there. Repair that file where it lies, or put a "
                      "copy of it here in place of the link and repair the copy.";
        return result;
    }
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return result;
    }
    if (fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(file);
        return result;
    }
    if (facts.st_nlink > 1) {
        result.link = "the file has " + std::to_string(facts.st_nlink) +
                      " names (hard links), and a repair would change it under every one. Copy it to a new "
                      "Plumewake.ini in place of this name and repair the copy.";
        close(file);
        return result;
    }
    result.mode = static_cast<std::uint32_t>(facts.st_mode & 07777);
    result.accessed = nanoseconds(facts.st_atim);
    result.modified = nanoseconds(facts.st_mtim);
    result.bytes.reserve(static_cast<std::size_t>(facts.st_size));
    std::vector<char> chunk(1 << 16);
    ssize_t got = 0;
    while ((got = read(file, chunk.data(), chunk.size())) > 0 || (got < 0 && errno == EINTR)) {
        result.bytes.append(chunk.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(file);
    result.read = got == 0;
    return result;
}
#endif

namespace {

// A file this replacement made and no longer needs; what the player must know if it stays.
std::string removeOwn(const std::string& name, const std::string& holds) {
    return removeName(name) ? "" : " " + inQuotes(name) + " holds " + holds + "; delete it.";
}

} // namespace

Replacement replaceKeepingBackup(const std::string& path, const ReadForRewrite& original, const std::string& repaired,
                                 const StepSeam& seam) {
    Replacement result;
    bool stopped = false;
    // Each step runs unless the seam fails it (as a full disk would) or stops the run there.
    const auto step = [&](WriteStep at, const std::function<bool()>& run) {
        const AtStep asked = seam ? seam(at) : AtStep::goOn;
        stopped = asked == AtStep::stop;
        if (asked == AtStep::fail) {
            injectFailure();
            return false;
        }
        return !stopped && run();
    };
    const auto createFreshBeside = [&](std::string& name, Handle& file) {
        // An exclusive create fails on every name that exists, a dangling link included.
        for (int n = 1; n < 100000; ++n) {
            name = freshCandidate(path, n);
            file = createFresh(name);
            if (file != noHandle || !alreadyExists()) {
                return file != noHandle;
            }
        }
        return false;
    };
    const std::string unchanged = "so nothing is changed: it is as it was, and no backup is left.";

    // Bytes under a fresh name beside the file, whole on disk before they take a name of their own.
    // False when they are not: with why in message (the unfinished file removed), or none when the
    // seam stopped the run there.
    const auto writeFresh = [&](std::string& name, const std::string& bytes, const WriteStep (&steps)[3],
                                bool backup, const std::string& what, const std::string& unfinished) {
        Handle file = noHandle;
        if (!step(steps[0], [&] { return createFreshBeside(name, file); })) {
            result.message = stopped ? "" : what + " cannot be written (" + failureReason() + "), " + unchanged;
            return false;
        }
        if (!step(steps[1], [&] { return writeAll(file, bytes); }) ||
            !step(steps[2], [&] { return finish(file, name, original, backup); })) {
            if (!stopped) {
                const std::string reason = failureReason();
                abandon(file);
                result.message = what + " cannot be written (" + reason + "), " + unchanged + removeOwn(name, unfinished);
            }
            return false;
        }
        return true;
    };

    // The copy of the original, whole on disk before it takes a backup's name.
    std::string copy;
    if (!writeFresh(copy, original.bytes, {WriteStep::backupCreated, WriteStep::backupWritten, WriteStep::backupFlushed},
                    true, "the backup", "an unfinished copy of the original")) {
        return result;
    }
    const bool named = step(WriteStep::backupNamed, [&] {
        for (int n = 1; n < 100000; ++n) {
            result.backup = backupCandidate(path, n);
            if (nameIsFree(result.backup)) {
                if (nameWithoutReplacing(copy, result.backup)) {
                    return true;
                }
                if (!alreadyExists()) {
                    return false;
                }
            }
        }
        return false;
    });
    if (!named) {
        if (stopped) {
            return result;
        }
        result.backup.clear();
        result.message = "the backup cannot be named (" + failureReason() + "), " + unchanged +
                         removeOwn(copy, "a whole copy of the original");
        return result;
    }
    const auto dropBackup = [&] { return removeOwn(result.backup, "a whole copy of the original"); };

    // The repaired bytes under a fresh name, whole on disk before they take the original's.
    std::string fresh;
    if (!writeFresh(fresh, repaired, {WriteStep::repairCreated, WriteStep::repairWritten, WriteStep::repairFlushed},
                    false, "the repaired file", "an unfinished repaired file")) {
        if (!result.message.empty()) {
            result.message += dropBackup();
        }
        return result;
    }

    // Another program may have written the file while the player read the repairs.
    ReadForRewrite now;
    if (!step(WriteStep::readAgain, [&] {
            now = readForRewrite(path);
            return now.read && now.link.empty() && now.bytes == original.bytes;
        })) {
        if (stopped) {
            return result;
        }
        result.changed = true;
        const std::string what = !now.link.empty() ? "became a link since it was read"
                                 : now.read       ? "changed since it was read, as another program wrote it"
                                                  : "cannot be read again";
        result.message = "it " + what + ", so nothing is written: it is as that left it, and no backup is "
                         "left. Check it again to see it as it is now." +
                         removeOwn(fresh, "the repaired file") + dropBackup();
        return result;
    }
    if (!step(WriteStep::replaced, [&] { return replaceName(fresh, path); })) {
        if (stopped) {
            return result;
        }
        result.message = "the repaired file cannot replace it (" + failureReason() + "), " + unchanged +
                         removeOwn(fresh, "the repaired file") + dropBackup();
        return result;
    }
    flushFolder(path);
    result.replaced = true;
    return result;
}
