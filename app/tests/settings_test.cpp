// TLYT.TXT: the first run's file, loading what people write by hand, the
// entry layout, and a save that cannot finish.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>

#include "app_fixture.h"

namespace app::test {
namespace {

// Each test starts from a fresh AppTest working directory; load() points the settings path at
// TLYT.TXT there and runs the same loadSettings the program uses, so what a test writes to
// TLYT.TXT or TLYT.NEW beforehand is what gets read.
class SettingsTest : public AppTest {
protected:
    void load() {
        appState.settingsPath = ui::duplicateText("TLYT.TXT");
        loadSettings();
    }
    // Builds a 59-column entry whose number ends at column 49. For example, "Night Owl BBS" (13)
    // and "555-0199" (8) give 28 pad spaces, a space, the number at columns 42..49, a space, then
    // "9600" and padding to 59. The name and number together must fit in 49 characters, and the
    // speed in 8.
    static std::string entryLine(const std::string& name, const std::string& number, const std::string& speed = "") {
        std::string line = name + std::string(static_cast<size_t>(49 - number.size()) - name.size(), ' ') + " " +
                           number + " " + speed;
        return line + std::string(59 - line.size(), ' ');
    }
    // The four header lines are speed, port, dial prefix and dial suffix. The port line "2" loads
    // as portIndex 1, so the file counts ports from 1 and the state counts from 0.
    static std::string directoryFile(int entries) {
        std::string file = "2400\r\n2\r\nATDT9,\r\n,22\r\n";
        for (int i = 0; i < entries; ++i)
            file += entryLine("Service " + std::to_string(i), "555-" + std::to_string(1000 + i)) + "\r\n";
        return file;
    }
};

// With no TLYT.TXT at all, loading falls back to 1200 baud, no port, the "ATDT" prefix and one
// sample entry, and writes them out at once.
TEST_F(SettingsTest, FirstRunWritesFiveLines) {
    load();
    EXPECT_EQ(appState.currentSpeed, 1200u);
    EXPECT_EQ(appState.configuredSpeed, 1200u);
    EXPECT_EQ(appState.portIndex, -1);
    EXPECT_STREQ(appState.dialPrefix, "ATDT");
    EXPECT_STREQ(appState.dialSuffix, "");
    ASSERT_EQ(entryCount(), 1u);
    const std::string entry = entryText(0);
    EXPECT_EQ(entry.size(), 59u);
    EXPECT_NE(entry[49], ' ') << "the number ends in column 49";
    EXPECT_EQ(entry[50], ' ');
    // Five CRLF lines: speed, port 0 for none, prefix, an empty suffix, then the sample entry.
    EXPECT_EQ(readFile("TLYT.TXT"), "1200\r\n0\r\nATDT\r\n\r\n" + entry + "\r\n");
    EXPECT_FALSE(exists("TLYT.NEW"));
    // The vector ends with the add line and a null pointer.
    EXPECT_STREQ(*static_cast<char**>(ui::vectorAt(*appState.directory, 1)), ADD_ENTRY_TEXT);
    EXPECT_EQ(*static_cast<char**>(ui::vectorAt(*appState.directory, 2)), nullptr);
}

TEST_F(SettingsTest, LoadsAndSavesTheDirectoryAsItStands) {
    const std::string entry = entryLine("Night Owl BBS", "555-0199", "9600");
    // The last three lines are all spaces, empty, and a name with spaces on both sides.
    writeFile("TLYT.TXT", "9600\r\n3\r\nATDT9,\r\n,22\r\n" + entry + "\r\n   \r\n\r\n   Padded   \r\n");
    load();
    EXPECT_EQ(appState.currentSpeed, 9600u);
    EXPECT_EQ(appState.configuredSpeed, 9600u);
    EXPECT_EQ(appState.portIndex, 2);
    EXPECT_STREQ(appState.dialPrefix, "ATDT9,");
    EXPECT_STREQ(appState.dialSuffix, ",22");
    ASSERT_EQ(entryCount(), 2u) << "lines of only spaces are dropped";
    EXPECT_EQ(std::string(entryText(0)), entry);
    // Leading and trailing spaces are cut, then the line is padded back out to 59 columns.
    EXPECT_EQ(std::string(entryText(1)), "Padded" + std::string(53, ' '));

    appState.configuredSpeed = 2400;  // a new usual speed
    appState.currentSpeed = 19200;    // a call at an entry's own speed meanwhile
    // The save writes configuredSpeed, not currentSpeed, so a call at an entry's own speed never
    // changes the usual speed. The blank lines dropped on loading are gone from the file.
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(appState.configuredSpeed, 2400u);
    EXPECT_EQ(readFile("TLYT.TXT"),
              "2400\r\n3\r\nATDT9,\r\n,22\r\n" + entry + "\r\nPadded" + std::string(53, ' ') + "\r\n");
}

TEST_F(SettingsTest, SplittingAnEntry) {
    struct Case {
        std::string entry;
        std::string name, number;
        uint32_t speed;
    };
    // The last case has no space before column 50. It reads as an empty name and a 49-character
    // number, and the speed is still taken from after the gap.
    const Case cases[] = {
        {entryLine("Night Owl BBS", "555-0199", "9600"), "Night Owl BBS" + std::string(28, ' '), "555-0199", 9600},
        {entryLine("Name", "bbs.example.org:2323"), "Name" + std::string(25, ' '), "bbs.example.org:2323", 0},
        {entryLine("", "1"), std::string(48, ' '), "1", 0},
        {std::string(50, 'x') + " 115200  ", std::string(), std::string(49, 'x'), 115200},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.entry.size(), 59u);
        const EntryParts parts = splitEntry(c.entry.c_str());
        EXPECT_EQ(std::string(parts.name.text()), c.name) << c.entry;
        EXPECT_EQ(std::string(parts.number.text()), c.number) << c.entry;
        EXPECT_EQ(parts.speed, c.speed) << c.entry;
    }
}

// 500 entries survive a load and a save byte for byte.
TEST_F(SettingsTest, FiveHundredEntries) {
    writeFile("TLYT.TXT", directoryFile(500));
    load();
    ASSERT_EQ(entryCount(), 500u);
    EXPECT_EQ(std::string(splitEntry(entryText(499)).number.text()), "555-1499");
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(readFile("TLYT.TXT"), directoryFile(500));
}

TEST_F(SettingsTest, ShortAndUnreadableFiles) {
    struct Case {
        std::string file;
        uint32_t speed;
        int16_t port;
        std::string prefix;
    };
    // These cases show how the parser treats the header lines. A speed with leading spaces, a plus
    // sign or trailing words still reads. A speed that is not a number gives 0, and one that is
    // too large is held at 2147483647. Port lines outside 1..4, such as 9 or -3, give -1. A prefix
    // longer than 43 characters is cut to 43.
    const Case cases[] = {
        {"", 0, -1, ""},
        {"2400\r\n", 2400, -1, ""},
        {"fast\r\nfirst\r\n", 0, -1, ""},
        {"  +19200 baud\r\n4\r\n", 19200, 3, ""},
        {"1200\r\n9\r\nATDT\r\n", 1200, -1, "ATDT"},
        {"99999999999999\r\n-3\r\n", 2147483647u, -1, ""},
        {"2400\r\n1\r\n" + std::string(100, 'P') + "\r\n", 2400, 0, std::string(43, 'P')},
    };
    for (const Case& c : cases) {
        // Clears the state the previous case loaded, so each case starts as a first load.
        resetProgram();
        writeFile("TLYT.TXT", c.file);
        load();
        EXPECT_EQ(appState.currentSpeed, c.speed) << c.file;
        EXPECT_EQ(appState.portIndex, c.port) << c.file;
        EXPECT_EQ(std::string(appState.dialPrefix), c.prefix) << c.file;
        EXPECT_EQ(entryCount(), 0u);
        // A file that exists but is short is never rewritten, unlike the first-run case with no
        // file.
        EXPECT_EQ(readFile("TLYT.TXT"), c.file) << "loading does not write";
    }
}

TEST_F(SettingsTest, HandEditedJunkLoadsWithoutHarm) {
    std::string junk = "2400\r\n1\r\nATDT\r\n\r\n";
    junk += std::string(10000, 'L') + "\r\n";                 // an overlong line, cut
    // The literal is split so that \xE9 does not swallow the following "a" as hex digits. The
    // length 13 is passed because the literal holds a NUL. The five control and high bytes are all
    // dropped.
    junk += std::string("bin\0\x01\x1A\xFF\xE9" "ary\r\n", 13);  // binary bytes
    // A lone CR and a lone LF each become a space instead of ending the line.
    junk += "stray\rCR and\nLF\r\n";
    for (int i = 0; i < 3000; ++i) junk += "entry " + std::to_string(i) + " 555\r\n";
    junk += "last line without an end";
    writeFile("TLYT.TXT", junk);
    load();
    // The four extra entries are the long line, the binary line, the stray CR/LF line and the
    // unterminated last line.
    ASSERT_EQ(entryCount(), 3000u + 4u);
    EXPECT_EQ(std::string(entryText(0)), std::string(59, 'L'));
    EXPECT_EQ(std::string(entryText(1)), "binary" + std::string(53, ' '));
    EXPECT_EQ(std::string(entryText(2)), "stray CR and LF" + std::string(44, ' '));
    EXPECT_EQ(std::string(entryText(3002)), "entry 2999 555" + std::string(45, ' '));
    EXPECT_EQ(std::string(entryText(3003)), "last line without an end" + std::string(35, ' '));
    for (uint32_t i = 0; i < entryCount(); ++i) ASSERT_EQ(std::string(entryText(i)).size(), 59u);
    ASSERT_TRUE(saveSettings());
    const std::string saved = readFile("TLYT.TXT");
    // The header "2400\r\n1\r\nATDT\r\n\r\n" is 6+3+6+2 = 17 bytes. Each entry is 59 columns plus
    // CRLF, which makes 61 bytes.
    EXPECT_EQ(saved.size(), 17u + (3000u + 4u) * 61u);
}

TEST_F(SettingsTest, ASaveThatFailsMidwayLeavesTheOldFile) {
    const std::string old = directoryFile(500);
    writeFile("TLYT.TXT", old);
    load();
    appState.configuredSpeed = 9600;

    // Writes beyond 2000 bytes fail, as on a full disk.
    struct sigaction ignore {}, saved;
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // test process. rlim_max is kept so that the normal limit can be put back.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{}, normal{};
    getrlimit(RLIMIT_FSIZE, &normal);
    limit.rlim_cur = 2000;
    limit.rlim_max = normal.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // 500 entries at 61 bytes each is far past 2000, so the write fails partway through the new
    // file.
    const bool savedOk = saveSettings();
    setrlimit(RLIMIT_FSIZE, &normal);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_FALSE(savedOk);
    EXPECT_EQ(readFile("TLYT.TXT"), old);
    EXPECT_FALSE(exists("TLYT.NEW"));
    // Once the limit is lifted, a save succeeds, and it writes the speed that was changed before
    // the failed save.
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 6), "9600\r\n");
}

TEST_F(SettingsTest, ASaveOverAFolderFailsAndLeavesNoTemporaryFile) {
    load();
    ASSERT_EQ(std::remove("TLYT.TXT"), 0);
    // A folder in place of TLYT.TXT makes the final step of the save fail after the new file has
    // been written.
    ASSERT_EQ(mkdir("TLYT.TXT", 0755), 0);
    EXPECT_FALSE(saveSettings());
    EXPECT_FALSE(exists("TLYT.NEW"));
    rmdir("TLYT.TXT");
}

TEST_F(SettingsTest, ANewFileLeftUnderItsTemporaryNameIsTakenUp) {
    // Only TLYT.NEW exists, as if a save stopped before the rename. Loading reads it and moves it
    // into place as TLYT.TXT.
    writeFile("TLYT.NEW", directoryFile(3));
    load();
    EXPECT_EQ(entryCount(), 3u);
    EXPECT_EQ(appState.portIndex, 1);
    EXPECT_EQ(readFile("TLYT.TXT"), directoryFile(3));
    EXPECT_FALSE(exists("TLYT.NEW"));
}

TEST_F(SettingsTest, AStaleTemporaryFileBesideTheSettingsIsIgnored) {
    writeFile("TLYT.TXT", directoryFile(2));
    // When TLYT.TXT exists, a partial TLYT.NEW is neither read nor left behind by the next save.
    writeFile("TLYT.NEW", "half of a fi");
    load();
    EXPECT_EQ(entryCount(), 2u);
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(readFile("TLYT.TXT"), directoryFile(2));
    EXPECT_FALSE(exists("TLYT.NEW"));
}

}  // namespace
}  // namespace app::test
