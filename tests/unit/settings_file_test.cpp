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
#include <system_error>

#include "scratch_dir.h"
#include "settings/settings_file.h"

namespace {

using norvane::ReadSettingInt;
using norvane::ReadSettingText;
using norvane::WriteSettingText;

// Every test has a directory to itself with no settings file in it, so a missing file is the
// starting state until Write is called.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // Ends the test before its body runs; path_ would otherwise lie in the root folder.
        ASSERT_FALSE(scratch_.Path().empty()) << "no temporary directory";
        dir_ = scratch_.Path();
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    // Replaces the whole file. Binary mode puts the bytes on disk as given, and the stream closes
    // on return, before the code under test opens the file.
    void Write(const std::string& content) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // Gives the raw bytes, so comparisons also cover line ends and encoding marks. A missing file
    // reads as empty.
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Counts files and folders directly in dir_, without going deeper. A result of 1 after a save
    // shows that its temporary file is gone.
    std::size_t FilesInDir() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++count;
        return count;
    }
    // 26001 is the default handed in here, so that answer can also mean "not found"; the tests
    // that prove a value was read use other numbers.
    std::string Port() const { return ReadSettingText("LINKSettings", "PORT", "26001", path_); }

    norvane::test::ScratchDir scratch_{"norvane_settings_"};
    std::string dir_;
    std::string path_;
};

TEST_F(SettingsFile, MissingFileSectionOrKeyGivesDefault) {
    // Runs before the first Write, while there is no file.
    EXPECT_EQ("26001", Port());
    EXPECT_EQ(26001, ReadSettingInt("LINKSettings", "PORT", 26001, path_));

    // Near misses: the key in another section or before any, and names that merely begin with the
    // right one. LINKSettingsX and PORTX show that names are compared whole.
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
    // The section name decides which of the three PORT lines is read, so the same file gives 1111
    // here.
    EXPECT_EQ("1111", ReadSettingText("Other", "PORT", "", path_));

    Write("[LINKSettings]\nPORT = 27002 \n");  // line feeds only, blanks around
    EXPECT_EQ("27002", Port());
    Write("[LINKSettings]\r\nPORT=27003");  // no line end at the end
    EXPECT_EQ("27003", Port());
    // Eleven digits do not fit in 32 bits. The text comes back complete, since reading it does not
    // go through a number.
    Write("[LINKSettings]\r\nPORT=12345678901\r\n");  // edited by hand: longer than any port
    EXPECT_EQ("12345678901", Port());
}

// Names as the Windows INI functions match them, and the first of two
// sections of one name holds, also when it lacks the key.
TEST_F(SettingsFile, NamesMatchWithoutCaseAndTheFirstSectionHolds) {
    // Blanks inside the brackets and around the key are ignored. The fourth case yields the
    // default 26001: the search ends with the first matching section and does not go on to the
    // second, which has the key.
    const struct {
        const char* content;
        const char* port;
    } cases[] = {
        {"[linksettings]\r\nport=27004\r\n", "27004"},
        {"[ LinkSettings ]\r\n  Port = 27005\r\n", "27005"},
        {"[LINKSettings]\r\nPORT=27001\r\n[LINKSettings]\r\nPORT=27002\r\n", "27001"},
        {"[LINKSettings]\r\nX=1\r\n[linksettings]\r\nPORT=27002\r\n", "26001"},
        {"[Other]\r\nPORT=1\r\n[LINKSettings]\r\nport=27003\r\n[LINKSETTINGS]\r\nPORT=27002\r\n", "27003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Write(c.content);
        EXPECT_EQ(Port(), c.port);
    }
}

// The file's bytes before and after PORT is set to 27000.
struct SaveCase {
    // Ends up in the test's name, so it must be unique and free of blanks and punctuation other
    // than underscores.
    const char* name;
    const char* before;  // null: no file
    const char* after;
};

// Found by GoogleTest through the argument's type; without it, a case would be listed as a dump of
// the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// SettingsFile is already a test class, so only the parameter interface is added. Deriving from
// TestWithParam would bring in a second testing::Test base.
class SettingsSave : public SettingsFile, public testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSave, ChangesOnlyThePortLine) {
    const SaveCase& c = GetParam();
    // Null skips the write, so the save has to create the file; "" makes an existing file of no
    // bytes.
    if (c.before != nullptr) Write(c.before);
    // Fatal, since the comparisons below mean nothing after a failed save.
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
        SaveCase{"NoKeyGoesAfterTheSectionsLastLine", "[LINKSettings]\r\nHOST=x\r\n\r\n; next\r\n[Other]\r\nPORT=1\r\n",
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
        SaveCase{"NamesInAnotherCaseKeepTheirSpelling", "[linksettings]\r\nport=1\r\n",
                 "[linksettings]\r\nport=27000\r\n"},
        SaveCase{"NewKeyGoesIntoTheSectionSpeltOtherwise", "[LinkSettings]\r\nHOST=x\r\n",
                 "[LinkSettings]\r\nHOST=x\r\nPORT=27000\r\n"},
        SaveCase{"TwoSectionsTheFirstHolds", "[LINKSettings]\r\nA=1\r\n[LINKSettings]\r\nPORT=2\r\n",
                 "[LINKSettings]\r\nA=1\r\nPORT=27000\r\n[LINKSettings]\r\nPORT=2\r\n"},
        SaveCase{"NonAsciiBytesKept", "; Verf\xC3\xBCgung \xFF\r\n[LINKSettings]\r\nPORT=1\r\n",
                 "; Verf\xC3\xBCgung \xFF\r\n[LINKSettings]\r\nPORT=27000\r\n"}),
    [](const testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// UTF-8 with or without its mark and UTF-16 with its mark are read, and a
// save writes the file back in its own encoding and mark.
// Code units as UTF-16 bytes, without a mark.
std::string Utf16(const std::u16string& units, bool bigEndian) {
    std::string out;
    // A character outside the basic plane is two units, and the bytes are swapped within each
    // unit, never across the pair.
    for (const char16_t unit : units) {
        // For the unit 0x00FC high is 00 and low is FC: big endian writes 00 FC, little endian FC
        // 00.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces matter: std::string(high, low) would mean "high copies of low", not two
        // bytes.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

TEST_F(SettingsFile, EncodingsAndMarksAreReadAndKept) {
    const std::u16string comment = u"; Gr\u00FC\u00DFe \U0001F600\r\n";
    const std::string utf8Comment =
        "; Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80\r\n";
    const std::u16string body = u"[LINKSettings]\r\nPORT=27015\r\n";
    const std::u16string saved = u"[LINKSettings]\r\nPORT=27000\r\n";
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    const std::u16string lone = u"; x";
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"UTF-8", utf8Comment + "[LINKSettings]\r\nPORT=27015\r\n", utf8Comment + "[LINKSettings]\r\nPORT=27000\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8Comment + "[LINKSettings]\r\nPORT=27015\r\n",
         "\xEF\xBB\xBF" + utf8Comment + "[LINKSettings]\r\nPORT=27000\r\n"},
        {"UTF-16 LE", le + Utf16(comment + body, false), le + Utf16(comment + saved, false)},
        {"UTF-16 BE", be + Utf16(comment + body, true), be + Utf16(comment + saved, true)},
        // A lone half of a pair and an odd last byte go back as they were.
        {"UTF-16 LE, unpaired surrogate, odd byte", le + Utf16(lone + u"\xDC00\r\n" + body, false) + "Z",
         le + Utf16(lone + u"\xDC00\r\n" + saved, false) + "Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        EXPECT_EQ(Port(), "27015");
        ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27000", path_));
        EXPECT_EQ(testing::PrintToString(Content()), testing::PrintToString(c.after));
        EXPECT_EQ(Port(), "27000");
    }
    // A new file is UTF-8 without a mark.
    std::filesystem::remove(path_);
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27000", path_));
    EXPECT_EQ(Content(), "[LINKSettings]\r\nPORT=27000\r\n");
}

TEST_F(SettingsFile, FailedSaveIsReportedAndLeavesTheFileAsItWas) {
    // The folder is not created for the save.
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_ + "/missing/Norvane[LINK].ini"));
    // Written as it stands, this value would put a second setting, EVIL=1, into the section.
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1\r\nEVIL=1", path_)) << "a value adds no lines";
    // Neither refusal above may leave a file at path_, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path_));

    // A path that is a folder is not a settings file.
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_));
}

TEST_F(SettingsFile, AFailedSaveNamesTheFullPathAndTheSystemsReason) {
    namespace fs = std::filesystem;
    // Shared by both failing calls below, so the second has to replace the file and the reason
    // left by the first.
    norvane::SettingsWriteFailure failure;
    const std::string missing = dir_ + "/missing/Norvane[LINK].ini";
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", missing, failure));
    // The failure holds the normalized path, which can differ from the given text in its
    // separators.
    EXPECT_EQ(failure.file, fs::path(missing).lexically_normal().string());
    // Built from the error code, as the wording depends on the system.
    EXPECT_EQ(failure.reason, std::make_error_code(std::errc::no_such_file_or_directory).message());

    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "1", dir_, failure));
    EXPECT_EQ(failure.file, fs::path(dir_).lexically_normal().string());
    // A folder gets a reason of its own, distinct from that of a missing path.
    EXPECT_EQ(failure.reason, std::make_error_code(std::errc::is_a_directory).message());

    // A relative path is named as the full path it stands for.
    EXPECT_EQ(norvane::SettingsFullPath("./x/../Norvane[LINK].ini"),
              (fs::current_path() / "Norvane[LINK].ini").lexically_normal().string());
}

// A file marked read-only is refused, also for an administrator (or root),
// whom the system would let write it: the user asked for it to stay.
TEST_F(SettingsFile, AReadOnlyFileIsRefusedAndStaysAsItWas) {
    namespace fs = std::filesystem;
    const std::string before = "[LINKSettings]\r\nPORT=26001\r\n";
    Write(before);
    // Replaces all permission bits, so no one keeps the right to write.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    norvane::SettingsWriteFailure failure;
    EXPECT_FALSE(WriteSettingText("LINKSettings", "PORT", "27000", path_, failure));
    EXPECT_EQ(failure.file, fs::path(path_).lexically_normal().string());
    // The refusal is reported like one from the system, although for root the system itself would
    // not object.
    EXPECT_EQ(failure.reason, std::make_error_code(std::errc::permission_denied).message());
    // Given back only after the save was tried. ScratchDir restores rights on the folder alone,
    // not on the files in it.
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Content(), before);
    // The refused save leaves no temporary file beside the settings file.
    EXPECT_EQ(FilesInDir(), 1u);
}

// A save through a symbolic link writes the link's target, link by link; the
// links stay links.
TEST_F(SettingsFile, SaveThroughALinkWritesItsTarget) {
    namespace fs = std::filesystem;
    fs::create_directory(dir_ + "/real");
    const std::string target = dir_ + "/real/Norvane[LINK].ini";
    std::ofstream(target, std::ios::binary) << "; mine\n[LINKSettings]\nPORT=26001\n";
    std::error_code error;
    fs::create_symlink("real/Norvane[LINK].ini", dir_ + "/middle.ini", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(dir_ + "/middle.ini", path_);
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "27000", path_));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_TRUE(fs::is_symlink(dir_ + "/middle.ini"));
    std::ifstream in(target, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "; mine\n[LINKSettings]\nPORT=27000\n");
    EXPECT_EQ(Port(), "27000");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/real"), fs::directory_iterator()), 1);
}

// A settings file that is there but cannot be used gives the default and
// says why: the file's full path and the reason, the system's where it has
// one. A missing file, or one that simply lacks the key, says nothing.
struct UnusableFile {
    const char* name;
    // Makes the path (and what it needs) in dir; false when this system cannot.
    bool (*make)(const std::string& dir, const std::string& path);
    std::string reason;
    const char* port = "26001";  // what the read gives
};

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

bool Symlink(const std::string& target, const std::string& path) {
    std::error_code error;
    std::filesystem::create_symlink(target, path, error);
    return !error;
}

const UnusableFile kUnusableFiles[] = {
    {"Missing", [](const std::string&, const std::string&) { return true; }, ""},
    {"WithoutTheKey",
     [](const std::string&, const std::string& p) { return WriteBytes(p, "[LINKSettings]\r\nX=1\r\n"); }, ""},
    {"NulAfterTheValue",
     [](const std::string&, const std::string& p) {
         return WriteBytes(p, std::string("[LINKSettings]\nPORT=27000\n\0\0\n", 29));
     },
     "", "27000"},
    {"Folder", [](const std::string&, const std::string& p) { return std::filesystem::create_directory(p); },
     std::make_error_code(std::errc::is_a_directory).message()},
    {"OverTheSizeLimit",
     [](const std::string&, const std::string& p) {
         return WriteBytes(p, "[LINKSettings]\nPORT=27000\n" + std::string((1 << 20) + 1 - 26, ';'));
     },
     std::make_error_code(std::errc::file_too_large).message() + " (1048577 bytes, at most 1048576)"},
    {"DanglingLink", [](const std::string&, const std::string& p) { return Symlink("gone.ini", p); },
     std::make_error_code(std::errc::no_such_file_or_directory).message() + " (a symbolic link to gone.ini)"},
    {"LinkLoop",
     [](const std::string& d, const std::string& p) { return Symlink(d + "/b.ini", p) && Symlink(p, d + "/b.ini"); },
     std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
    {"NulBeforeTheSection",
     [](const std::string&, const std::string& p) {
         return WriteBytes(p, std::string("\0\0[LINKSettings]\r\nPORT=27000\r\n", 30));
     },
     "it holds NUL bytes (line 1) where section [LINKSettings] is looked for"},
    {"Utf16WithoutItsMark",
     [](const std::string&, const std::string& p) {
         std::string bytes;
         for (const char c : std::string("[LINKSettings]\r\nPORT=27000\r\n")) bytes += std::string{c, '\0'};
         return WriteBytes(p, bytes);
     },
     "it holds NUL bytes (line 1) where section [LINKSettings] is looked for"},
    {"HeaderWithoutBracket",
     [](const std::string&, const std::string& p) { return WriteBytes(p, "; mine\n[LINKSettings\nPORT=27000\n"); },
     "the section header on line 2 does not end with \"]\""},
#if !defined(_WIN32)
    {"Fifo", [](const std::string&, const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
     "it is a FIFO (named pipe), not a file"},
#endif
};

class UnusableSettingsFile : public SettingsFile, public testing::WithParamInterface<UnusableFile> {};

TEST_P(UnusableSettingsFile, GivesTheDefaultAndSaysWhy) {
    if (!GetParam().make(dir_, path_)) GTEST_SKIP() << "cannot make this file here";
    norvane::SettingsReadFailure failure;
    EXPECT_EQ(ReadSettingText("LINKSettings", "PORT", "26001", path_, failure), GetParam().port);
    EXPECT_EQ(failure.reason, GetParam().reason);
    EXPECT_EQ(failure.file, std::filesystem::path(path_).lexically_normal().string());
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableSettingsFile, testing::ValuesIn(kUnusableFiles),
                         [](const testing::TestParamInfo<UnusableFile>& row) { return std::string(row.param.name); });

// Folder and file permissions are POSIX mode bits, which Windows does not have
// (a folder's read-only attribute does not stop files being made in it).
#if !defined(_WIN32)
// A folder where no file can be made; the save runs as an unprivileged user,
// since root writes anywhere.
class LockedFolder : public SettingsFile {
protected:
    bool SaveAsNobody(norvane::SettingsWriteFailure& failure) {
        EXPECT_EQ(0, ::chmod(dir_.c_str(), 0555));
        const bool root = ::geteuid() == 0;
        if (root) {
            EXPECT_EQ(0, ::seteuid(kNobody));
        }
        const bool saved = WriteSettingText("LINKSettings", "PORT", "27000", path_, failure);
        if (root) {
            EXPECT_EQ(0, ::seteuid(0));
        }
        ::chmod(dir_.c_str(), 0755);
        return saved;
    }
    static constexpr uid_t kNobody = 65534;
};

TEST_F(LockedFolder, AFileTheUserMayNotWriteIsLeftAsItWas) {
    const std::string before = "; keep\r\n[LINKSettings]\r\nPORT=26001\r\n";
    Write(before);
    // For a save that runs as kNobody, the last digit applies: reading only. With the folder
    // locked too, neither a new file nor writing into the old one is possible.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0644));  // root's, others read only
    norvane::SettingsWriteFailure failure;
    EXPECT_FALSE(SaveAsNobody(failure));
    EXPECT_EQ(failure.reason, std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(Content(), before);
    EXPECT_EQ(FilesInDir(), 1u);
}

// The folder allows no temporary file, but the file itself may be written. The save then puts the
// new text into the existing file instead of renaming another over it.
TEST_F(LockedFolder, AFileTheUserMayWriteIsWrittenInPlace) {
    Write("; keep\r\n[LINKSettings]\r\nPORT=26001\r\n");
    // Gives everyone the right to write, so it holds for kNobody as well.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0666));
    norvane::SettingsWriteFailure failure;
    EXPECT_TRUE(SaveAsNobody(failure)) << failure.reason;
    EXPECT_EQ(Content(), "; keep\r\n[LINKSettings]\r\nPORT=27000\r\n");
    EXPECT_EQ(FilesInDir(), 1u);
}

// A file nobody may read; root, who may read anything, reads it as nobody.
TEST_F(SettingsFile, AnUnreadableFileGivesTheDefaultAndTheSystemsReason) {
    Write("[LINKSettings]\nPORT=27000\n");
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(0, ::seteuid(65534));
    }
    norvane::SettingsReadFailure failure;
    const std::string port = ReadSettingText("LINKSettings", "PORT", "26001", path_, failure);
    if (root) {
        ASSERT_EQ(0, ::seteuid(0));
    }
    EXPECT_EQ(port, "26001");
    EXPECT_EQ(failure.reason, std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(failure.file, path_);
}

// A save that renames a new file over the old one has to carry the mode across, or the file would
// get that of the temporary one.
TEST_F(SettingsFile, SaveKeepsTheFilesPermissions) {
    Write("[LINKSettings]\nPORT=1\n");
    // An unusual mode, with no rights for others, so that a file made with common defaults would
    // not match by chance.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0640));
    ASSERT_TRUE(WriteSettingText("LINKSettings", "PORT", "2", path_));
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

}  // namespace
