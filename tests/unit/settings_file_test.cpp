#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/settings_file.h"

namespace {

using norvane::ReadSettingInt;
using norvane::ReadSettingText;
using norvane::WriteSettingText;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/norvane_settings_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        dir_ = pattern;
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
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
    std::string Port() const { return ReadSettingText("LINKSettings", "PORT", "26001", path_); }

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
        "PORT=1234\r\n[LINKSettings]\r\n",          // before any section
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
}

TEST_F(SettingsFile, WriteCreatesFileSectionAndKey) {
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27001", path_));
    EXPECT_EQ("27001", Port());
    EXPECT_NE(std::string::npos, Content().find("[LINKSettings]"));

    Write("[Other]\r\nkey=v\r\n");
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27003", path_));
    EXPECT_EQ("27003", Port());
    EXPECT_EQ("v", ReadSettingText("Other", "key", "", path_));

    Write("[LINKSettings]\r\nA=1\r\n[Other]\r\nB=2\r\n");
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27004", path_));
    EXPECT_EQ("27004", Port());
    EXPECT_EQ("", ReadSettingText("Other", "PORT", "", path_)) << "written into the wrong section";
    EXPECT_EQ("1", ReadSettingText("LINKSettings", "A", "", path_));
    EXPECT_EQ("2", ReadSettingText("Other", "B", "", path_));

    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_ + "/missing/Norvane[LINK].ini"));
}

TEST_F(SettingsFile, WriteReplacesOnlyItsKey) {
    Write("; note\r\n[Other]\r\nPORT=1111\r\nkey=v\r\n[LINKSettings]\r\nPORT=1\r\nEXTRA=2\r\n[Third]\r\nPORT=9\r\n");
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27005", path_));
    EXPECT_EQ("27005", Port());
    EXPECT_EQ("1111", ReadSettingText("Other", "PORT", "", path_));
    EXPECT_EQ("v", ReadSettingText("Other", "key", "", path_));
    EXPECT_EQ("2", ReadSettingText("LINKSettings", "EXTRA", "", path_));
    EXPECT_EQ("9", ReadSettingText("Third", "PORT", "", path_));
    EXPECT_NE(std::string::npos, Content().find("; note"));
    EXPECT_EQ(std::string::npos, Content().find("PORT=1\r")) << "old value left behind";
}

}  // namespace
