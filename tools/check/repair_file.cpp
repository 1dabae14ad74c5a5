#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>

#include "tools/check/reading.h"
#include "tools/check/repair.h"

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    return !file.fail();
}

// The report on the repaired bytes, under the checked file's own name: the checker reads files,
// with the runtime's text mode, so the bytes go to a folder of their own for the time of the check.
CheckResult reportOnRepaired(const std::string& path, const std::string& bytes, const ReportForm& form,
                             std::ostream& out) {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    const fs::path folder = fs::temp_directory_path(error) / ("plumewake-repair-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder, error);
    const std::string name = fs::path(path).filename().string();
    CheckResult result{unreadable, {}};
    if (!error && writeFile(folder / name, bytes)) {
        fs::current_path(folder, error);
        result = checkSettingsFile(name, out, form);
        fs::current_path(here, error);
    }
    fs::remove_all(folder, error);
    return result;
}

bool answeredYes(std::istream& answers) {
    std::string answer;
    std::getline(answers, answer);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) {
        answer.pop_back();
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

} // namespace

bool repairWouldWrite(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const Repair repair = repairSettings(bytes.str());
    return (repair.written && !repair.changes.empty()) || !repair.asked.empty();
}

std::string backupName(const std::string& path) {
    std::error_code error;
    std::string name = path + ".bak";
    for (int n = 2; fs::exists(fs::symlink_status(name, error)); ++n) {
        name = path + ".bak" + std::to_string(n);
    }
    return name;
}

CheckResult repairSettingsFile(const std::string& path, const ReportForm& form, bool ask, std::istream& answers,
                               std::ostream& out) {
    std::error_code error;
    // A folder, a pipe or a device is reported as the check reports it, never opened here.
    if (!fs::is_regular_file(path, error)) {
        return checkSettingsFile(path, out, form);
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return checkSettingsFile(path, out, form);
    }
    // Names are shown as the file's contents are: a name can carry terminal commands.
    const std::string shown = escaped(path);
    std::ostringstream read;
    read << file.rdbuf();
    file.close();
    const std::string original = read.str();
    Repair repair = repairSettings(original);
    if (ask && !repair.asked.empty()) {
        RepairChoices choices;
        for (const MarkedNumbers& marked : repair.asked) {
            out << "\n" << wrapped(choiceQuestion(marked), form.width);
            out.flush();
            const int answer = choiceAnswer(answers);
            if (answer < 0) {
                out << "Nothing is written.\n";
                return {partIgnored, {}};
            }
            choices[marked.line] = answer == 1;
        }
        out << "\n";
        repair = repairSettings(original, choices);
    }

    std::ostringstream text;
    if (!repair.written) {
        text << shown << ": nothing is written.\n";
        for (const std::string& change : repair.changes) {
            text << "- " << change << "\n";
        }
        text << repair.refusal << "\n";
        out << wrapped(text.str(), form.width);
        return {partIgnored, {}};
    }
    if (repair.changes.empty()) {
        const CheckResult result = checkSettingsFile(path, out, form);
        out << "\n" << wrapped(shown + ": nothing to repair, so nothing is written.\n", form.width);
        return result;
    }
    const std::string backup = backupName(path);
    const std::string shownBackup = escaped(backup);
    text << shown << ": the repairs, in the file's order:\n";
    for (const std::string& change : repair.changes) {
        text << "- " << change << "\n";
    }
    text << "\nThe repaired file, as the plug-in will read it:\n\n";
    out << wrapped(text.str(), form.width);
    const CheckResult repaired = reportOnRepaired(path, repair.bytes, form, out);
    out << "\n";
    if (ask) {
        out << wrapped("Write the repaired " + shown + " and keep the original as " + shownBackup +
                           "? Type y and press Enter to write, or just Enter to leave the file as it is: ",
                       form.width);
        out.flush();
        if (!answeredYes(answers)) {
            out << "Nothing is written.\n";
            return {partIgnored, {}};
        }
    }
    if (!writeFile(backup, original)) {
        out << wrapped(shownBackup + ": cannot be written, so nothing is changed.\n", form.width);
        return {unreadable, {}};
    }
    if (!writeFile(path, repair.bytes)) {
        out << wrapped(shown + ": cannot be written; the original is kept as " + shownBackup + ".\n", form.width);
        return {unreadable, {}};
    }
    out << wrapped("Wrote the repaired " + shown + "; the original is kept beside it as " + shownBackup + ". " +
                       undoAdvice(path, backup) + "\n",
                   form.width);
    return {repaired.status, {}};
}
