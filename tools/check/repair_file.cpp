/*
 * Runs a repair on a settings file from reading to writing. The file is read once into a
 * PreparedRepair, and the bytes held there feed the repair, any second repair after the player's
 * choices, and the final replacement. Files that may not be rewritten are turned away first; for
 * the rest the changes and a check of the repaired text are shown before anything is written. When
 * asking is on, every question needs a clear answer, and anything else leaves the file alone.
 */
#include "tools/check/repair_file.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>

#include "tools/check/advice.h"
#include "tools/check/names.h"
#include "tools/check/reading.h"

namespace {

// Only the listed spellings count as yes; an empty line or the end of input leaves the answer
// empty, which is a no.
bool answeredYes(std::istream& answers) {
    std::string answer;
    std::getline(answers, answer);
    // getline stops at the line feed, so "y\r\n" arrives as "y\r" and would not match without this
    // trim.
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) {
        answer.pop_back();
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// The repairs in the file's order, capped as the report's groups are.
void listChanges(const Repair& repair, std::ostream& text) {
    for (const std::string& change : repair.changes) {
        text << "- " << change << "\n";
    }
    // The count covers changes that were not kept in words: with 250 changes and 100 kept, this
    // says 150 more.
    if (repair.changes.size() < repair.changeCount) {
        text << "And " << repair.changeCount - repair.changes.size() << " more repairs, not listed; "
             << "plumewake-check --repair --all lists every one.\n";
    }
}

// How many changes are kept in words: as many as the report lists groups, unless --all.
std::size_t listedChanges(const ReportForm& form) {
    // The cast gives the largest size_t, so no file reaches the cap.
    return form.all ? static_cast<std::size_t>(-1) : listedWithoutAll;
}

} // namespace

// Fills in a refusal and still makes the repair when the file could be read, so callers must look
// at both. A path refused as a device returns before any read.
PreparedRepair prepareRepair(const std::string& path, const ReportForm& form) {
    PreparedRepair prepared;
    prepared.path = path;
    if (refusedAsDevice(path)) {
        return prepared;
    }
    prepared.file = readForRewrite(path);
    const std::string shown = escaped(path);
    if (!isThePluginsName(path)) {
        prepared.refusal = shown + ": not repaired, since the plug-in reads only Plumewake.ini and this may be "
                                   "another program's file. To use it with the plug-in, rename it to "
                                   "Plumewake.ini, then repair it.";
    } else if (!prepared.file.link.empty()) {
        prepared.refusal = shown + ": not repaired, since " + prepared.file.link;
    }
    if (prepared.file.read) {
        prepared.repair = repairSettings(prepared.file.bytes, {}, listedChanges(form));
    }
    return prepared;
}

bool repairWouldWrite(const PreparedRepair& prepared) {
    // Without a read the repair is still the default one, made from no bytes, so the read is
    // tested first.
    return prepared.file.read && repairApplies(prepared.repair);
}

std::string backupName(const std::string& path) {
    std::string name = path + ".bak";
    for (int n = 2; !nameIsFree(name) && n < 100000; ++n) {
        name = path + ".bak" + std::to_string(n);
    }
    return name;
}

CheckResult repairSettingsFile(const std::string& path, const ReportForm& form, bool ask, std::istream& answers,
                               std::ostream& out, const StepSeam& seam) {
    const PreparedRepair prepared = prepareRepair(path, form);
    // A folder, a pipe, a device or a link's missing target is reported as the check reports it.
    if (!prepared.file.read && prepared.file.link.empty()) {
        return checkSettingsFile(path, out, form);
    }
    // The refusal follows the ordinary report. Even a file the plug-in uses whole ends as
    // partIgnored here, because the repair asked for was not done.
    if (!prepared.refusal.empty()) {
        const CheckResult result = checkSettingsFile(path, out, form);
        out << "\n" << wrapped(prepared.refusal + "\n", form.width);
        return {result.status == unreadable ? unreadable : partIgnored, {}};
    }
    return repairPrepared(prepared, form, ask, answers, out, seam);
}

// Does not look at prepared.refusal, so a caller has to turn refused files away first, as
// repairSettingsFile does.
CheckResult repairPrepared(const PreparedRepair& prepared, const ReportForm& form, bool ask, std::istream& answers,
                           std::ostream& out, const StepSeam& seam) {
    const std::string& path = prepared.path;
    // Names are shown as the file's contents are: a name can carry terminal commands.
    const std::string shown = escaped(path);
    Repair repair = prepared.repair;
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
        // Starts again from the original bytes, since the choices are keyed by line numbers
        // counted in that text.
        repair = repairSettings(prepared.file.bytes, choices, listedChanges(form));
    }

    std::ostringstream text;
    if (!repair.written) {
        text << shown << ": nothing is written.\n";
        listChanges(repair, text);
        text << repair.refusal << "\n";
        out << wrapped(text.str(), form.width);
        return {partIgnored, {}};
    }
    if (repair.changeCount == 0) {
        const CheckResult result = checkSettingsFile(path, out, form);
        out << "\n" << wrapped(shown + ": nothing to repair, so nothing is written.\n", form.width);
        return result;
    }
    text << shown << ": the repairs, in the file's order:\n";
    listChanges(repair, text);
    text << "\nThe repaired file, as the plug-in will read it:\n\n";
    out << wrapped(text.str(), form.width);
    // Checks the bytes in memory, before the file is touched; this status is what a successful
    // write returns.
    const CheckResult repaired = checkSettingsText(path, repair.bytes, out, form);
    out << "\n";
    if (ask) {
        out << wrapped("Write the repaired " + shown + " and keep the original as " + escaped(backupName(path)) +
                           "? Type y and press Enter to write, or just Enter to leave the file as it is: ",
                       form.width);
        // The prompt ends without a newline, so it is flushed to be visible before the read waits.
        out.flush();
        if (!answeredYes(answers)) {
            out << "Nothing is written.\n";
            return {partIgnored, {}};
        }
    }
    const Replacement written = replaceKeepingBackup(path, prepared.file, repair.bytes, seam);
    if (!written.replaced) {
        out << wrapped(shown + ": " + written.message + "\n", form.width);
        return {written.changed ? partIgnored : unreadable, {}};
    }
    // Uses the name the replacement reports: calling backupName again would skip the backup just
    // made and give the next name.
    out << wrapped("Wrote the repaired " + shown + "; the original is kept beside it as " + escaped(written.backup) +
                       ". " + undoAdvice(path, written.backup) + "\n",
                   form.width);
    return {repaired.status, {}};
}

std::string undoAdvice(const std::string& path, const std::string& backup) {
    const std::string name = std::filesystem::path(path).filename().string();
    return "To undo the repair, delete the repaired " + escaped(name) + " and rename " +
           escaped(std::filesystem::path(backup).filename().string()) + " to " + escaped(name) + ".";
}
