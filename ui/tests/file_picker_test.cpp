/*
 * Runs pickFile over a temporary directory holding five files and checks the returned DOS path,
 * the menu as drawn, and the error box when nothing matches. SetUp writes the files with the host
 * filesystem, then reads the current directory back through the DOS layer to form root_, the
 * prefix of every expected path. A ToneLog installed as the tone sink counts the tones the picker
 * turns on, and TearDown detaches it before the base teardown.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pc/dos.h"
#include "pc/speaker.h"
#include "testsupport/headless_machine.h"
#include "ui/file_picker.h"
#include "ui_test_support.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using test::ScriptedKeys;

// Only tone-on calls are recorded, and toneOff does nothing, so each beep adds exactly one entry.
struct ToneLog : pc::ToneSink {
    std::vector<uint32_t> tones;
    void toneOn(uint32_t hertz) override { tones.push_back(hertz); }
    void toneOff() override {}
};

class FilePickerTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(directory_.made());
        // For sub/inner.txt the subdirectory is created first. Plain names have an empty parent
        // path, so "." is passed instead.
        for (const char* name : {"b.txt", "a.txt", "photo album.jpeg", "data.bin", "sub/inner.txt"}) {
            fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
            std::ofstream(name) << "content of " << name;
        }
        std::string current;
        ASSERT_EQ(pc::dos::getCurrentDirectory(current), pc::dos::OK);
        // The current directory comes back without a drive, so "C:\" is prefixed to form the full
        // path the picker returns.
        root_ = "C:\\" + current;
        screen = startScreen();
        pc::setToneSink(&tones);
    }
    void TearDown() override {
        pc::setToneSink(nullptr);
        ToolkitTest::TearDown();
    }
    // The contents of a file opened through DOS under the given path.
    static std::string readDos(const std::string& path) {
        pc::dos::Handle handle;
        // A failed open yields a marker string, so the content comparison fails readably.
        if (pc::dos::openFile(path.c_str(), pc::dos::OPEN_READ, handle) != pc::dos::OK) return "(cannot open)";
        char buffer[100];
        uint16_t done = 0;
        pc::dos::readFile(handle, buffer, sizeof buffer, done);
        pc::dos::closeFile(handle);
        return std::string(buffer, done);
    }
    // Searches rows 1-25 of one recorded snapshot for the text.
    static bool anyRowHas(const ScriptedKeys& keys, size_t screen, const std::string& wanted) {
        for (int row = 1; row <= 25; ++row)
            if (keys.row(screen, row).find(wanted) != std::string::npos) return true;
        return false;
    }

    Screen* screen = nullptr;
    // Members are built before SetUp runs, so the directory already exists when directory_.made()
    // is checked.
    testsupport::TemporaryDirectory directory_{"ui-picker"};
    std::string root_;  // the temporary directory as a DOS path
    ToneLog tones;
};

TEST_F(FilePickerTest, PickingAFileGivesItsFullPath) {
    struct Case {
        const char* pattern;
        std::vector<uint16_t> keys;
        const char* path;  // after the temporary directory
        const char* content;
    } cases[] = {
        {"*.TXT", {test::BIOS_ENTER}, "\\A.TXT", "content of a.txt"},
        {"*.txt", {test::BIOS_DOWN, test::BIOS_ENTER}, "\\B.TXT", "content of b.txt"},
        {"b*.*", {test::BIOS_ENTER}, "\\B.TXT", "content of b.txt"},
        {"*.JPE", {test::BIOS_ENTER}, "\\PHOTOA~1.JPE", "content of photo album.jpeg"},
        {"SUB\\*.TXT", {test::BIOS_ENTER}, "\\SUB\\INNER.TXT", "content of sub/inner.txt"},
        {".\\sub\\..\\*.bin", {test::BIOS_ENTER}, "\\DATA.BIN", "content of data.bin"},
    };
    // The cases show that matching ignores case, a long name is returned in its short DOS form,
    // and a directory part of the pattern, even one through ".\sub\..", is resolved into the
    // returned path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ScriptedKeys keys(c.keys);
        String path = pickFile(c.pattern, c.pattern, 55, POS_CENTRE, 0, screen);
        EXPECT_EQ(keys.overrun, 0);
        EXPECT_EQ(path.text(), root_ + c.path);
        // Reading through DOS by the returned path proves it names the right file.
        EXPECT_EQ(readDos(path.text()), c.content);
    }
    // No case should bring up the error box, so no tone is expected.
    EXPECT_TRUE(tones.tones.empty());
}

TEST_F(FilePickerTest, TheMenuListsTheNamesAsDosShowsThem) {
    ScriptedKeys keys({test::BIOS_ESC});
    // Filling the screen first lets the end check that the area under the menu is restored.
    fillScreen('.', 0x07);
    String path = pickFile("*.*", "*.*", 55, POS_CENTRE, 0, screen);
    EXPECT_TRUE(path.empty());
    // Only Esc was read, so exactly one snapshot exists.
    ASSERT_EQ(keys.screens.size(), 1u);
    // Titled with the pattern; names in the order DOS returns them.
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
        std::string line = keys.row(0, row);
        size_t at = line.find("*.*");
        if (at != std::string::npos) {
            // Item rows start two rows below the title and stop at the first row containing the
            // '\xC0' byte. Columns 55-66 hold the name, with trailing blanks trimmed.
            for (int item = row + 2; item <= 25 && keys.row(0, item).find("\xC0") == std::string::npos; ++item) {
                std::string text = keys.row(0, item, 55, 66);
                rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            }
            break;
        }
    }
    // The subdirectory is not among the listed entries, only the four files.
    EXPECT_EQ(rows, (std::vector<std::string>{"A.TXT", "B.TXT", "DATA.BIN", "PHOTOA~1.JPE"}));
    EXPECT_EQ(trimmed(1), std::string(80, '.'));  // put back
    EXPECT_TRUE(tones.tones.empty());  // Esc: no error box
}

TEST_F(FilePickerTest, NoMatchShowsAnErrorBox) {
    // A space is enough to dismiss the error box.
    ScriptedKeys keys({test::typed(' ')});
    String path = pickFile("*.ZIP", "*.ZIP", 55, POS_CENTRE, 0, screen);
    EXPECT_TRUE(path.empty());
    ASSERT_EQ(keys.screens.size(), 1u);
    EXPECT_TRUE(anyRowHas(keys, 0, "Cannot find any files!"));
    // The error box does not repeat the pattern.
    EXPECT_FALSE(anyRowHas(keys, 0, "*.ZIP"));
    EXPECT_EQ(tones.tones.size(), 6u);  // three beeps
}

}  // namespace
}  // namespace ui
