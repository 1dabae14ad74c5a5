// The settings reader over every kind of file a player may write.
#include <cstring>
#include <filesystem>

#include "tests/fixture.h"
#include "log/log.h"
#include "settings/settings.h"
#include "tests/settings_cases.h"

namespace {

TEST(SmokeColor, FreshRecordIsWhiteWithScaleOfThreeTenths) {
    SmokeColor color;
    EXPECT_EQ(color.r, 255.0f);
    EXPECT_EQ(color.g, 255.0f);
    EXPECT_EQ(color.b, 255.0f);
    std::uint32_t bits;
    std::memcpy(&bits, &color.scale, sizeof bits);
    EXPECT_EQ(bits, 0x3E99999Au);
}

TEST_F(PlugInTest, ReadSettingsOverEveryKindOfFile) {
    for (const SettingsCase& row : settingsCases()) {
        SCOPED_TRACE(row.what);
        resetPluginState();
        std::filesystem::remove_all("Plumewake.ini");
        if (row.content && std::string(row.content) == "<dir>") {
            std::filesystem::create_directory("Plumewake.ini");
        } else if (row.content) {
            writeFile("Plumewake.ini", std::string(row.content, row.size));
        }
        openLog();
        readSettings();

        EXPECT_EQ(toggleControl, row.control);
        std::vector<std::vector<float>> colors;
        for (const SmokeColor& color : smokeColors) {
            colors.push_back({color.r, color.g, color.b, color.scale});
        }
        EXPECT_EQ(colors, row.colors);
        std::vector<std::string> lines = {"control toggle smoke " + std::to_string(row.control),
                                          "before read colors"};
        lines.insert(lines.end(), row.colorLines.begin(), row.colorLines.end());
        EXPECT_EQ(logLines(), lines);
    }
}

TEST_F(PlugInTest, ReadingNeverChangesTheFile) {
    const std::string bytes = "86\n255 0 0 1.5\nnot a number\n";
    writeFile("Plumewake.ini", bytes);
    openLog();
    readSettings();
    EXPECT_EQ(readFile("Plumewake.ini"), bytes);
}

TEST_F(PlugInTest, ALargeFileIsReadWholeInFileOrder) {
    std::string bytes = "86\n";
    for (int i = 0; i < 20000; ++i) {
        bytes += std::to_string(i) + " 0 0 1\n";
    }
    writeFile("Plumewake.ini", bytes);
    openLog();
    readSettings();
    ASSERT_EQ(smokeColors.size(), 20000u);
    EXPECT_EQ(smokeColors.back().r, 19999.0f);
    EXPECT_EQ(logLines().size(), 20002u);
}

} // namespace
