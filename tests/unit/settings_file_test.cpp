// The settings file: read with defaults; a save changes the one value and
// leaves every other byte of the file as it was, through a temporary file
// renamed over the old one.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"
#include "ui/settings_file.h"

namespace {

using norvane::ReadSettingInt;
using norvane::ReadSettingText;
using norvane::WriteSettingText;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.Path().empty()) << "no temporary directory";
        dir_ = scratch_.Path();
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    void Write(const std::string& content) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::size_t FilesInDir() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++count;
        return count;
    }
    std::string Port() const { return ReadSettingText("LINKSettings", "PORT", "26001", path_); }

    norvane::test::ScratchDir scratch_{"norvane_settings_"};
    std::string dir_;
    std::string path_;
};

TEST_F(SettingsFile, MissingFileSectionOrKeyGivesDefault) {
    EXPECT_EQ("26001", Port());
    EXPECT_EQ(26001, ReadSettingInt("LINKSettings", "PORT", 26001, path_));

    const char* contents[] = {
        "",
        "[Other]\r\nPORT=1234\r\n",
        "[LINKSettings]\r\nHOST=x\r\n",
        "PORT=1234\r\n[LINKSettings]\r\n",  // before any section
        "[LINKSettings]\r\nX=1\r\n[Other]\r\nPORT=5\r\n",
        "[LINKSettingsX]\r\nPORT=7\r\n",
        "[LINKSettings]\r\nPORTX=7\r\n",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        Write(content);
        EXPECT_EQ("26001", Port());
        EXPECT_EQ(26001, ReadSettingInt("LINKSettings", "PORT", 26001, path_));
    }
}

TEST_F(SettingsFile, ValueFromLinkSettingsOnly) {
    Write("[Other]\r\nPORT=1111\r\n[LINKSettings]\r\nPORT=27000\r\n[Third]\r\nPORT=3333\r\n");
    EXPECT_EQ("27000", Port());
    EXPECT_EQ(27000, ReadSettingInt("LINKSettings", "PORT", 26001, path_));
    EXPECT_EQ("1111", ReadSettingText("Other", "PORT", "", path_));

    Write("[LINKSettings]\nPORT = 27002 \n");  // line feeds only, blanks around
    EXPECT_EQ("27002", Port());
    Write("[LINKSettings]\r\nPORT=27003");  // no line end at the end
    EXPECT_EQ("27003", Port());
    Write("[LINKSettings]\r\nPORT=12345678901\r\n");  // edited by hand: longer than any port
    EXPECT_EQ("12345678901", Port());
}

struct SaveCase {
    const char* name;
    const char* before;  // null: no file
    const char* after;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SettingsSave : public SettingsFile, public testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSave, ChangesOnlyThePortLine) {
    const SaveCase& c = GetParam();
    if (c.before != nullptr) Write(c.before);
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27000", path_));
    EXPECT_EQ(Content(), c.after);
    EXPECT_EQ("27000", Port());
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSave,
    testing::Values(
        SaveCase{"NoFile", nullptr, "[LINKSettings]\r\nPORT=27000\r\n"},
        SaveCase{"EmptyFile", "", "[LINKSettings]\r\nPORT=27000\r\n"},
        SaveCase{"NoSection", "; mine\r\n[Other]\r\nkey=v\r\n",
                 "; mine\r\n[Other]\r\nkey=v\r\n[LINKSettings]\r\nPORT=27000\r\n"},
        SaveCase{"NoSectionNoLastLineEnd", "[Other]\nkey=v", "[Other]\nkey=v\n[LINKSettings]\nPORT=27000\n"},
        SaveCase{"NoKeyGoesAfterTheSectionsLastLine",
                 "[LINKSettings]\r\nHOST=x\r\n\r\n; next\r\n[Other]\r\nPORT=1\r\n",
                 "[LINKSettings]\r\nHOST=x\r\nPORT=27000\r\n\r\n; next\r\n[Other]\r\nPORT=1\r\n"},
        SaveCase{"NoKeyInAnEmptySectionAtTheEnd", "[Other]\r\na=1\r\n[LINKSettings]",
                 "[Other]\r\na=1\r\n[LINKSettings]\r\nPORT=27000\r\n"},
        SaveCase{"EverythingElseByteForByte",
                 "; comment\r\n\r\n[Other]\r\nPORT = 1111   \r\n  key=v\t\r\n\r\n# hash\r\n"
                 "[LINKSettings]\r\nA=1\r\nPORT=26001\r\nB = 2\r\n\r\n[Third]\r\nPORT=9\r\n",
                 "; comment\r\n\r\n[Other]\r\nPORT = 1111   \r\n  key=v\t\r\n\r\n# hash\r\n"
                 "[LINKSettings]\r\nA=1\r\nPORT=27000\r\nB = 2\r\n\r\n[Third]\r\nPORT=9\r\n"},
        SaveCase{"KeySpellingAndBlanksAfterTheSignKept", "[ LINKSettings ]\n  PORT =  26001 \n",
                 "[ LINKSettings ]\n  PORT =  27000\n"},
        SaveCase{"LineFeedFileStaysLineFeed", "[LINKSettings]\nPORT=1\n[X]\ny=2\n",
                 "[LINKSettings]\nPORT=27000\n[X]\ny=2\n"},
        SaveCase{"CrlfFileStaysCrlf", "[LINKSettings]\r\nPORT=1\r\n[X]\r\ny=2\r\n",
                 "[LINKSettings]\r\nPORT=27000\r\n[X]\r\ny=2\r\n"},
        SaveCase{"MixedLineEndsEachKept", "[A]\nx=1\r\n[LINKSettings]\r\nPORT=1\n",
                 "[A]\nx=1\r\n[LINKSettings]\r\nPORT=27000\n"},
        SaveCase{"OnlyTheFirstOfTwoKeysChanges", "[LINKSettings]\r\nPORT=1\r\nPORT=2\r\n",
                 "[LINKSettings]\r\nPORT=27000\r\nPORT=2\r\n"},
        SaveCase{"KeyWithoutValue", "[LINKSettings]\r\nPORT=\r\n", "[LINKSettings]\r\nPORT=27000\r\n"},
        SaveCase{"NonAsciiBytesKept", "; Verf\xC3\xBCgung \xFF\r\n[LINKSettings]\r\nPORT=1\r\n",
                 "; Verf\xC3\xBCgung \xFF\r\n[LINKSettings]\r\nPORT=27000\r\n"}),
    [](const testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

TEST_F(SettingsFile, FailedSaveIsReportedAndLeavesTheFileAsItWas) {
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_ + "/missing/Norvane[LINK].ini"));
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1\r\nEVIL=1", path_)) << "a value adds no lines";
    EXPECT_FALSE(std::filesystem::exists(path_));

    // A path that is a folder is not a settings file.
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_));
}

// Folder and file permissions are POSIX mode bits, which Windows does not have
// (a folder's read-only attribute does not stop files being made in it).
#if !defined(_WIN32)
TEST_F(SettingsFile, SaveInAFolderWhereNoFileCanBeMadeLeavesTheFileAsItWas) {
    // A folder where no file can be made: the old file stays whole.
    const std::string before = "; keep\r\n[LINKSettings]\r\nPORT=26001\r\n";
    Write(before);
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0644));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0555));
    // Root writes anywhere; the save runs as an unprivileged user then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(0, ::seteuid(65534));
    }
    const bool saved = WriteSettingText("LINKSettings", "PORT", "27000", path_);
    if (root) {
        ASSERT_EQ(0, ::seteuid(0));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(Content(), before);
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(SettingsFile, SaveKeepsTheFilesPermissions) {
    Write("[LINKSettings]\nPORT=1\n");
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0640));
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "2", path_));
    struct stat info {};
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

}  // namespace
