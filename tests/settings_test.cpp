// The settings reader over every kind of file a player may write.
#include "log/log.h"
#include "settings/settings.h"
#include "test-support/fixture.h"
#include "test-support/settings_cases.h"

namespace {

class SettingsFile : public PluginTest, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFile, GivesTheControlTheGroupsAndTheLogLines) {
    const SettingsCase& row = GetParam();
    placeSettingsFile(row.content, row.size);
    // The log must be open before the settings are read, since the colour lines written during the
    // read are compared too.
    openLog();
    readSettings();
    EXPECT_EQ(toggleControl, row.control);
    EXPECT_EQ(storedColors(), row.colors);
    EXPECT_LINES(logLines(), expectedLogLines(row));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, testing::ValuesIn(settingsCases()),
                         [](const auto& row) { return testName(row.param.what); });

TEST_F(PluginTest, ALargeFileIsReadWholeInFileOrder) {
    std::string bytes = "86\n";
    for (int i = 0; i < 20000; ++i) {
        // The first component is the group's own index, so a lost or swapped group shows. A float
        // holds these whole numbers exactly.
        bytes += std::to_string(i) + " 0 0 1\n";
    }
    writeBytes("Plumewake.ini", bytes);
    openLog();
    readSettings();
    // Fatal, because back() on an empty list is undefined. The log lines below then check all the
    // groups in order.
    ASSERT_EQ(smokeColors.size(), 20000u);
    EXPECT_EQ(smokeColors.back().r, 19999.0f);
    std::vector<std::string> colorLines;
    for (int i = 0; i < 20000; ++i) {
        colorLines.push_back(logText::color(static_cast<float>(i), 0, 0, 1));
    }
    EXPECT_LINES(logLines(), logText::startUp(86, colorLines));
}

} // namespace
