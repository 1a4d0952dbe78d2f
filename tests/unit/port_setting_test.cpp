// What the settings dialog accepts as a port and what it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_dir.h"
#include "ui/port_setting.h"
#include "ui/settings_file.h"

namespace {

using norvane::PortSave;

TEST(PortText, ParsesSigned32BitDecimalsOnly) {
    const struct {
        const char* text;
        std::optional<std::int32_t> port;
    } cases[] = {
        {"26001", 26001},   {" 80 ", 80},       {"\t80\r\n", 80},  {"-1", -1},       {"+7", 7},
        {"0", 0},           {"99999", 99999},   {"007", 7},        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},       {"80a", std::nullopt}, {"1e3", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
        {"8 0", std::nullopt}, {"0x50", std::nullopt}, {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt}, {"\xD9\xA1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(norvane::ParsePortText(c.text), c.port) << '"' << c.text << '"';
}

class PortSaveTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.Path().empty()) << "no temporary directory";
        dir_ = scratch_.Path();
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    norvane::test::ScratchDir scratch_{"norvane_port_"};
    std::string dir_;
    std::string path_;
};

TEST_F(PortSaveTest, DialogStartsWithTheFilesPortOrTheDefault) {
    EXPECT_EQ(norvane::PortForDialog(path_), "26001");
    std::ofstream(path_) << "[LINKSettings]\nPORT=27015\n";
    EXPECT_EQ(norvane::PortForDialog(path_), "27015");
    std::ofstream(path_) << "[LINKSettings]\nPORT=1234567890\n";
    EXPECT_EQ(norvane::PortForDialog(path_), "1234567890") << "reaches the field unshortened";
}

TEST_F(PortSaveTest, SavesAcceptedTextAsPlainDecimalAndNothingElse) {
    const struct {
        const char* field;
        PortSave outcome;
        const char* written;  // null: the file stays absent
    } cases[] = {
        {"26001", PortSave::Saved, "26001"}, {" 80 ", PortSave::Saved, "80"}, {"-1", PortSave::Saved, "-1"},
        {"+0042", PortSave::Saved, "42"},    {"80a", PortSave::NotANumber, nullptr},
        {"1e3", PortSave::NotANumber, nullptr}, {"", PortSave::NotANumber, nullptr},
        // Longer than the 9 characters the file's value may have (a hand-edited file).
        {"1234567890", PortSave::NotANumber, nullptr}, {"-123456789", PortSave::NotANumber, nullptr},
        {"123456789", PortSave::Saved, "123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::filesystem::remove(path_);
        EXPECT_EQ(norvane::SavePortText(c.field, path_), c.outcome);
        if (c.written == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path_));
        } else {
            EXPECT_EQ(Content(), "[LINKSettings]\r\nPORT=" + std::string(c.written) + "\r\n");
        }
    }
    EXPECT_STREQ(norvane::PortSaveError(PortSave::NotANumber), "ERROR: Numbers only!!");
}

TEST_F(PortSaveTest, AFailedWriteIsNotSuccess) {
    const std::string nowhere = dir_ + "/no/such/folder/Norvane[LINK].ini";
    EXPECT_EQ(norvane::SavePortText("27000", nowhere), PortSave::WriteFailed);
    EXPECT_STREQ(norvane::PortSaveError(PortSave::WriteFailed), "ERROR: could not write the settings file");
}

}  // namespace
