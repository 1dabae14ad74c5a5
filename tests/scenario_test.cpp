// The bundled host's scenario reader, natively: every malformed scenario gives the error that its
// first line names, and every bundled scenario reads. The real exe plays them under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bundled-host/run_error.h"
#include "bundled-host/scenario.h"
#include "support-base/files.h"

namespace fs = std::filesystem;

namespace {

const fs::path scenariosFolder = PLUMEWAKE_SCENARIOS;

std::string nameOf(const testing::TestParamInfo<std::string>& info) { return info.param; }

// What the host prints for a malformed scenario: "NAME.scenario:LINE: message"; "" when it reads.
std::string readingError(const fs::path& path) {
    std::istringstream input(readBytes(path));
    try {
        readScenario(input, path.filename().string());
    } catch (const RunError& error) {
        EXPECT_EQ(error.status, exitBadInput);
        return error.where + ": " + error.message;
    }
    return "";
}

class MalformedScenario : public testing::TestWithParam<std::string> {};

TEST_P(MalformedScenario, GivesTheErrorItsFirstLineNames) {
    const fs::path path = scenariosFolder / "malformed" / (GetParam() + ".scenario");
    const std::string text = readBytes(path);
    const std::string marker = "# error: ";
    ASSERT_EQ(text.rfind(marker, 0), 0u) << "the first line must name the error";
    const std::string expected = text.substr(marker.size(), text.find('\n') - marker.size());
    EXPECT_EQ(readingError(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedScenario,
                         testing::ValuesIn(fileNamesIn(scenariosFolder / "malformed", ".scenario")), nameOf);

class BundledScenario : public testing::TestWithParam<std::string> {};

TEST_P(BundledScenario, Reads) { EXPECT_EQ(readingError(scenariosFolder / (GetParam() + ".scenario")), ""); }

INSTANTIATE_TEST_SUITE_P(Files, BundledScenario, testing::ValuesIn(fileNamesIn(scenariosFolder, ".scenario")),
                         nameOf);

} // namespace
