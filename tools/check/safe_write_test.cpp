// The repair's writing as a player's disk meets it: failures and kills at each step, a full disk,
// a file changed while the question waits, links of each kind and files the plug-in never reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "support-base/files.h"
#include "tools/check/command.h"
#include "tools/check/repair.h"
#include "tools/check/safe_write.h"

namespace fs = std::filesystem;

namespace {

const std::string broken = "toggle=86\n255 0 0 1.5\n";
const std::string fixed = "86\n255 0 0 1.5\n";
const std::string earlier = "an earlier backup";

std::set<std::string> namesHere() {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct Ran {
    int status;
    std::string out;
};

Ran check(const std::vector<std::string>& arguments, std::istream& answers, bool ownWindow = false) {
    Console console;
    console.ownWindow = ownWindow;
    std::ostringstream out;
    std::ostringstream errors;
    const int status = runChecker(arguments, console, out, errors, answers).status;
    // Wrapping breaks lines at any space; the tests look for sentences.
    std::string text = out.str() + errors.str();
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return {status, text};
}

Ran check(const std::vector<std::string>& arguments) {
    std::istringstream none;
    return check(arguments, none);
}

class SafeWrite : public testing::Test {
protected:
    InTemporaryFolder folder{"plumewake-safe-write"};
};

// Each step of the replacement failed (as a full disk fails) or stopped (as a kill stops it): a
// failure leaves the folder exactly as it was and says so; a kill leaves Plumewake.ini as it was
// or as repaired and every backup whole, whatever unfinished file it leaves.
TEST_F(SafeWrite, AFailureOrAKillAtAnyStepLeavesEveryFileWhole) {
    for (int at = 0; at < static_cast<int>(WriteStep::count); ++at) {
        for (const AtStep what : {AtStep::fail, AtStep::stop}) {
            SCOPED_TRACE("step " + std::to_string(at) + (what == AtStep::fail ? ", failed" : ", stopped"));
            for (const std::string& name : namesHere()) {
                fs::remove(name);
            }
            writeBytes("Plumewake.ini", broken);
            writeBytes("Plumewake.ini.bak", earlier);
            const Replacement written =
                replaceKeepingBackup("Plumewake.ini", readForRewrite("Plumewake.ini"), fixed,
                                     [&](WriteStep step) { return static_cast<int>(step) == at ? what : AtStep::goOn; });
            EXPECT_FALSE(written.replaced);
            if (what == AtStep::fail) {
                EXPECT_EQ(readBytes("Plumewake.ini"), broken);
                EXPECT_EQ(namesHere(), (std::set<std::string>{"Plumewake.ini", "Plumewake.ini.bak"}));
                EXPECT_NE(written.message.find("so nothing is"), std::string::npos) << written.message;
                EXPECT_NE(written.message.find("no backup is left"), std::string::npos) << written.message;
            } else {
                const std::string now = readBytes("Plumewake.ini");
                EXPECT_TRUE(now == broken || now == fixed) << now;
            }
            EXPECT_EQ(readBytes("Plumewake.ini.bak"), earlier);
            for (const std::string& name : namesHere()) {
                if (name.compare(0, 17, "Plumewake.ini.bak") == 0 && name != "Plumewake.ini.bak") {
                    EXPECT_EQ(readBytes(name), broken) << name;
                }
            }
        }
    }
}

// The backup is the original as it was, mode and times included; the repaired file keeps the mode.
TEST_F(SafeWrite, KeepsTheModeAndTimesOfTheOriginal) {
    writeBytes("Plumewake.ini", broken);
    ASSERT_EQ(chmod("Plumewake.ini", 0640), 0);
    const timespec times[2] = {{978307200, 5}, {978307200, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Plumewake.ini", times, 0), 0);
    const Replacement written = replaceKeepingBackup("Plumewake.ini", readForRewrite("Plumewake.ini"), fixed);
    ASSERT_TRUE(written.replaced) << written.message;
    EXPECT_EQ(written.backup, "Plumewake.ini.bak");
    struct stat backup;
    struct stat repaired;
    ASSERT_EQ(stat("Plumewake.ini.bak", &backup), 0);
    ASSERT_EQ(stat("Plumewake.ini", &repaired), 0);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    EXPECT_EQ(backup.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(backup.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(repaired.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"Plumewake.ini", "Plumewake.ini.bak"}));
}

// Writes stop at a few KiB, as on a full disk: the backup cannot be written whole, so nothing
// is changed and no cut copy is left to be taken for a backup.
TEST_F(SafeWrite, AFullDiskChangesNothing) {
    std::string large = "toggle=86\n";
    for (int i = 0; i < 2000; ++i) {
        large += "255 0 0 1.5\n";
    }
    writeBytes("Plumewake.ini", large);
    struct Limit {
        rlimit before{};
        void (*handler)(int);
        Limit() : handler(std::signal(SIGXFSZ, SIG_IGN)) {
            getrlimit(RLIMIT_FSIZE, &before);
            rlimit small = before;
            small.rlim_cur = 8192;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit() {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
        }
    };
    Ran ran{};
    {
        const Limit limit;
        ran = check({"--repair"});
    }
    EXPECT_EQ(ran.status, unreadable);
    EXPECT_NE(ran.out.find("Plumewake.ini: the backup cannot be written (File too large), so nothing is changed: it "
                           "is as it was, and no backup is left."),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(readBytes("Plumewake.ini"), large);
    EXPECT_EQ(namesHere(), std::set<std::string>{"Plumewake.ini"});
}

// Answers the question after running what another program does while it waits.
class AnswerAfter : public std::streambuf {
public:
    explicit AnswerAfter(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}

protected:
    int_type underflow() override {
        if (!answered_) {
            meanwhile_();
            answered_ = true;
            setg(answer_, answer_, answer_ + 2);
            return traits_type::to_int_type(answer_[0]);
        }
        return traits_type::eof();
    }

private:
    std::function<void()> meanwhile_;
    bool answered_ = false;
    char answer_[2] = {'y', '\n'};
};

// While the question waits, another program writes Plumewake.ini or takes the backup's name: a
// changed file is never overwritten by the repair of what it was, and a name taken meanwhile is
// never overwritten by the backup.
TEST_F(SafeWrite, NeverWritesOverWhatChangedDuringTheQuestion) {
    const std::string edited = "87\n0 255 0 2\n";
    const std::string madeMeanwhile = "a backup made meanwhile";
    struct Row {
        const char* what;
        bool editsTheFile;
        int status;
        const char* says;
        std::string file;
        const char* backup; // the name the original went to, if any
    } rows[] = {
        {"the file edited", true, partIgnored,
         "Plumewake.ini: it changed since it was read, as another program wrote it, so nothing is written", edited,
         nullptr},
        {"the backup name taken", false, wholeFileUsed,
         "Wrote the repaired Plumewake.ini; the original is kept beside it as Plumewake.ini.bak2.", fixed,
         "Plumewake.ini.bak2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& name : namesHere()) {
            fs::remove(name);
        }
        writeBytes("Plumewake.ini", broken);
        AnswerAfter answer([&] {
            if (row.editsTheFile) {
                writeBytes("Plumewake.ini", edited);
            }
            writeBytes("Plumewake.ini.bak", madeMeanwhile);
        });
        std::istream answers(&answer);
        const Ran ran = check({"--repair"}, answers, true);
        EXPECT_EQ(ran.status, row.status);
        EXPECT_NE(ran.out.find(row.says), std::string::npos) << ran.out;
        EXPECT_EQ(readBytes("Plumewake.ini"), row.file);
        EXPECT_EQ(readBytes("Plumewake.ini.bak"), madeMeanwhile);
        std::set<std::string> expected{"Plumewake.ini", "Plumewake.ini.bak"};
        if (row.backup) {
            expected.insert(row.backup);
            EXPECT_EQ(readBytes(row.backup), broken);
        }
        EXPECT_EQ(namesHere(), expected);
    }
}

// A linked Plumewake.ini is reported but never rewritten, and says where it leads; a dangling
// link is never taken for a free backup name.
TEST_F(SafeWrite, NeverWritesThroughALink) {
    fs::create_directory("elsewhere");
    struct Row {
        const char* what;
        std::function<void()> make;
        int status;
        const char* says;
    } rows[] = {
        {"a symbolic link", [] { fs::create_symlink("elsewhere/settings.ini", "Plumewake.ini"); }, partIgnored,
         "Plumewake.ini: not repaired, since it is a symbolic link to \"elsewhere/settings.ini\", and a repair here "
         "would change the file there."},
        {"a hard link", [] { fs::create_hard_link("elsewhere/settings.ini", "Plumewake.ini"); }, partIgnored,
         "Plumewake.ini: not repaired, since the file has 2 names (hard links), and a repair would change it under "
         "every one."},
        {"a dangling link as the backup name",
         [] {
             writeBytes("Plumewake.ini", broken);
             fs::create_symlink("elsewhere/backup", "Plumewake.ini.bak");
         },
         wholeFileUsed, "Wrote the repaired Plumewake.ini; the original is kept beside it as Plumewake.ini.bak2."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& name : namesHere()) {
            if (name != "elsewhere") {
                fs::remove(name);
            }
        }
        writeBytes("elsewhere/settings.ini", broken);
        row.make();
        const std::set<std::string> before = namesHere();
        const Ran ran = check({"--repair"});
        EXPECT_EQ(ran.status, row.status);
        EXPECT_NE(ran.out.find(row.says), std::string::npos) << ran.out;
        EXPECT_EQ(readBytes("elsewhere/settings.ini"), broken);
        std::error_code error;
        EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/backup", error)));
        if (row.status == partIgnored) {
            EXPECT_EQ(namesHere(), before);
        } else {
            EXPECT_TRUE(fs::is_symlink("Plumewake.ini.bak"));
            EXPECT_EQ(readBytes("Plumewake.ini.bak2"), broken);
            EXPECT_EQ(readBytes("Plumewake.ini"), fixed);
        }
    }
}

// Another program's settings dropped on the checker, or named with --repair, get the report and
// the advice to rename, never a repair.
TEST_F(SafeWrite, RepairsOnlyTheFileThePluginReads) {
    writeBytes("other.ini", broken);
    const Ran asked = check({"--repair", "other.ini"});
    EXPECT_EQ(asked.status, partIgnored);
    EXPECT_NE(asked.out.find("other.ini: not repaired, since the plug-in reads only Plumewake.ini and this may be "
                             "another program's file. To use it with the plug-in, rename it to Plumewake.ini, then "
                             "repair it."),
              std::string::npos)
        << asked.out;

    std::istringstream yes("y\n");
    const Ran dropped = check({"other.ini"}, yes, true);
    EXPECT_EQ(dropped.out.find("Write the repaired"), std::string::npos) << dropped.out;
    EXPECT_EQ(readBytes("other.ini"), broken);
    EXPECT_EQ(namesHere(), std::set<std::string>{"other.ini"});
}

// A repair of many changes lists the first hundred, as the report lists its groups; the repaired
// file's report is read from memory, so nothing is created among the temporary files.
TEST_F(SafeWrite, ListsAHundredRepairsAndMakesNoTemporaryFiles) {
    std::string keys = "toggle=86\n";
    for (int i = 0; i < 150; ++i) {
        keys += "r=255 0 0 1.5\n";
    }
    writeBytes("Plumewake.ini", keys);
    fs::create_directory("temporary");
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    setenv("TMPDIR", (folder.folder() / "temporary").c_str(), 1);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, "temporary", IN_CREATE), 0);
    std::istringstream no("\n");
    const Ran first = check({"--repair"}, no, true);
    std::istringstream noAgain("\n");
    const Ran all = check({"--repair", "--all"}, noAgain, true);
    before ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
    char event[4096];
    EXPECT_LT(read(watch, event, sizeof event), 0) << "a file was created among the temporary files";
    close(watch);

    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count(first.out, "- line "), 100u);
    EXPECT_NE(first.out.find("And 51 more repairs, not listed; plumewake-check --repair --all lists every one."),
              std::string::npos)
        << first.out;
    EXPECT_EQ(count(all.out, "- line "), 151u);
    // Only the listed ones are kept in words, so a file of millions of changes keeps a hundred.
    const Repair capped = repairSettings(keys, {}, listedWithoutAll);
    EXPECT_EQ(capped.changes.size(), 100u);
    EXPECT_EQ(capped.changeCount, 151u);
    EXPECT_EQ(all.out.find("more repairs, not listed"), std::string::npos);
    EXPECT_NE(first.out.find("The repaired file, as the plug-in will read it:  Plumewake.ini: the plug-in uses the "
                             "whole file."),
              std::string::npos)
        << first.out;
}

// The names Windows opens as devices wherever they stand, refused by name before anything opens them.
TEST(DeviceNames, AreKnownByName) {
    for (const char* device : {"CON", "prn", "AUX", "Nul", "COM1", "com9", "LPT1", "LPT9", "COM1.ini", "nul.txt",
                               "NUL .txt", "C:\\Games\\aux.Plumewake.ini", "folder/con", "\\\\.\\COM1",
                               "\\\\?\\C:\\Plumewake.ini", "//./nul"}) {
        EXPECT_TRUE(isWindowsDeviceName(device)) << device;
    }
    for (const char* file : {"Plumewake.ini", "COM", "COM0", "COM10", "LPT", "CONSOLE.ini", "nullable", "coma.ini",
                             "con/Plumewake.ini", "C:\\con\\Plumewake.ini", "AUX1"}) {
        EXPECT_FALSE(isWindowsDeviceName(file)) << file;
    }
}

} // namespace
