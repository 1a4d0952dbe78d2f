// What the link takes as its port, what the settings dialog accepts and
// writes, and the lines either says when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "scratch_dir.h"
#include "settings/port_setting.h"
#include "settings/settings_file.h"

namespace {

using norvane::PortSave;

TEST(LinkPort, DecimalsFrom1To65535WithBlanksAroundOnly) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"26001", 26001},
        {"1", 1},
        {"65535", 65535},
        {" 26701 ", 26701},
        {"\t80\t", 80},
        {"00080", 80},
        {"0", std::nullopt},
        {"00000", std::nullopt},
        {"65536", std::nullopt},
        {"99999999999", std::nullopt},
        {"682061", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http", std::nullopt},
        {"26701 ; comment", std::nullopt},
        {"+80", std::nullopt},
        {"-1", std::nullopt},
        {"80a", std::nullopt},
        {"0x50", std::nullopt},
        {"8 0", std::nullopt},
        {"1e3", std::nullopt},
        {"\xD9\xA1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(norvane::ParseLinkPort(c.text), c.port) << '"' << c.text << '"';
}

TEST(LinkPort, NoticeNamesTheValueAndTheFileInOneShortLine) {
    EXPECT_EQ(norvane::UnusablePortNotice("http", "/opt/client/Norvane[LINK].ini"),
              "*PORT* The link port \"http\" in /opt/client/Norvane[LINK].ini is not a number from 1 to 65535; "
              "the link listens on 26001");
    EXPECT_EQ(norvane::UnusablePortNotice("", "F"),
              "*PORT* The link port \"\" in F is not a number from 1 to 65535; "
              "the link listens on 26001");
    // Control bytes are shown as "?"; a long value is cut at a whole character.
    EXPECT_EQ(norvane::UnusablePortNotice("a\tb\x7F" + std::string(35, 'x') + "\xC3\xBC" + "tail", "F"),
              "*PORT* The link port \"a?b?" + std::string(35, 'x') +
                  "...\" in F is not a number from 1 to 65535; "
                  "the link listens on 26001");
}

// Each test gets its own fixture object and so its own directory. The settings file itself is not
// created here: a test begins without one.
class PortSaveTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. With an empty directory name,
        // path_ would point at the root of the file system.
        ASSERT_FALSE(scratch_.Path().empty()) << "no temporary directory";
        dir_ = scratch_.Path();
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    // Read in binary so that "\r\n" arrives unchanged on every platform. A missing file gives an
    // empty text, just like an empty one, so absence has to be checked with exists().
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
    // Has to come before the loop, which creates the file: this is the case without one.
    EXPECT_EQ(norvane::PortForDialog(path_), "26001");
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"27015", "27015"},
        {"1234567890", "1234567890"},    // reaches the field unshortened
        {"99999999999", "99999999999"},  // as the file holds it, not saturated
        {" -0080 ", "-0080"},
        {"", "26001"},
        {"26701 ; comment", "26701"},  // other text is read as a number
        {"http", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before PortForDialog opens the file.
        std::ofstream(path_, std::ios::trunc) << "[LINKSettings]\nPORT=" << c.value << "\n";
        EXPECT_EQ(norvane::PortForDialog(path_), c.shown);
    }
}

TEST_F(PortSaveTest, SavesPortsAsPlainDecimalAndRefusesTheRest) {
    const std::string numbersOnly = "ERROR: Numbers only!!";
    const std::string range = "ERROR: Port 1-65535 only!!";
    const struct {
        const char* field;
        PortSave outcome;
        const char* written;  // null: the file stays absent
    } cases[] = {
        {"26001", PortSave::Saved, "26001"},
        {" 80 ", PortSave::Saved, "80"},
        {"+0042", PortSave::Saved, "42"},
        {"1", PortSave::Saved, "1"},
        {"65535", PortSave::Saved, "65535"},
        {"80a", PortSave::NotANumber, nullptr},
        {"1e3", PortSave::NotANumber, nullptr},
        {"", PortSave::NotANumber, nullptr},
        {"- 1", PortSave::NotANumber, nullptr},
        {"0", PortSave::OutOfRange, nullptr},
        {"-0", PortSave::OutOfRange, nullptr},
        {"-1", PortSave::OutOfRange, nullptr},
        {"65536", PortSave::OutOfRange, nullptr},
        {"99999", PortSave::OutOfRange, nullptr},
        // Longer than the field lets anyone type (a hand-edited file): a number all the same.
        {"123456789", PortSave::OutOfRange, nullptr},
        {"99999999999", PortSave::OutOfRange, nullptr},
        {"-123456789012345678901234567890", PortSave::OutOfRange, nullptr},
        // Blanks of every kind around it, a sign, leading zeros; digits only, any length.
        {"\t80\r\n", PortSave::Saved, "80"},
        {"+7", PortSave::Saved, "7"},
        {"007", PortSave::Saved, "7"},
        {"   ", PortSave::NotANumber, nullptr},
        {"-", PortSave::NotANumber, nullptr},
        {"+-1", PortSave::NotANumber, nullptr},
        {"8 0", PortSave::NotANumber, nullptr},
        {"0x50", PortSave::NotANumber, nullptr},
        {"\xD9\xA1", PortSave::NotANumber, nullptr},
        {"2147483647", PortSave::OutOfRange, nullptr},
        {"-2147483648", PortSave::OutOfRange, nullptr},
        {"2147483648", PortSave::OutOfRange, nullptr},
        {"-2147483649", PortSave::OutOfRange, nullptr},
        {"99999999999999999999", PortSave::OutOfRange, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::filesystem::remove(path_);
        const norvane::PortSaveResult result = norvane::SavePortText(c.field, path_);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.outcome == PortSave::Saved        ? ""
                                : c.outcome == PortSave::NotANumber ? numbersOnly
                                                                    : range);
        if (c.written == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path_));
        } else {
            EXPECT_EQ(Content(), "[LINKSettings]\r\nPORT=" + std::string(c.written) + "\r\n");
        }
    }
}

TEST_F(PortSaveTest, AFailedWriteNamesTheFileAndTheSystemsReason) {
    // The folders do not exist, and a save does not create them.
    const std::string nowhere = dir_ + "/no/such/folder/Norvane[LINK].ini";
    const norvane::PortSaveResult result = norvane::SavePortText("27000", nowhere);
    EXPECT_EQ(result.outcome, PortSave::WriteFailed);
    // The message carries the normalized path, so the expected text is normalized too; on Windows
    // this also turns the slashes into backslashes.
    const std::string full = std::filesystem::path(nowhere).lexically_normal().string();
    // Three lines: what failed, the full path, the system's reason. The reason is taken from the
    // error code because its wording differs between systems.
    EXPECT_EQ(result.error, "ERROR: could not write the settings file\n" + full + "\n" +
                                std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace
