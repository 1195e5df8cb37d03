// The paced text upload: the bytes that reach the host, the pauses between
// them on the machine's clock, Enter for full speed, Esc to stop, lines
// longer than the line buffer, and the prompt's refusals.
#include <cstdio>

#include "app/text_upload.h"
#include "terminal/emulator.h"
#include "dial_test_support.h"
#include "screen_script.h"

namespace app::test {
namespace {

constexpr const char* PROMPT = "name of text file to upload (send)";
constexpr const char* UPLOADING = "uploading text";

class TextUploadTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        start(38400, "ATDT", "", {});
    }

    // The steps that type a name into the prompt and accept it.
    static std::vector<ScreenScript::Step> typeName(const std::string& name) {
        std::vector<ScreenScript::Step> steps{{PROMPT, static_cast<ui::KeyCode>(name[0])}};
        for (size_t i = 1; i < name.size(); ++i) steps.push_back({"", static_cast<ui::KeyCode>(name[i])});
        steps.push_back({"", ui::KEY_ENTER});
        return steps;
    }
    static std::vector<ScreenScript::Step> join(std::vector<ScreenScript::Step> a,
                                                const std::vector<ScreenScript::Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // Milliseconds on the machine's clock between received bytes i and j.
    double gap(size_t i, size_t j) const {
        return (static_cast<double>(modem->bytes.at(j).micros) - static_cast<double>(modem->bytes.at(i).micros)) / 1000;
    }
};

TEST_F(TextUploadTest, PacedLinesEndInCrWithTheirPauses) {
    writeFile("UP.TXT", "ab\r\n\r\nc\td\xE9\r\n");
    ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, 'z'}}));
    uploadTextFile();
    settle();
    ASSERT_EQ(modem->text(), "ab\r \rcd\r");
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(hintsOf(script.row(script.screens.size() - 1, 25)),
              "uploading text | ENTER-Full speed (possible data loss) | ESC-Abort upload");
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);

    // Between the bytes of a line 25 ms; before its CR 50 ms; after the CR
    // 75 + 300 ms and the next byte's 25 ms.
    const double least[] = {25, 50, 400, 50, 400, 25, 50};
    for (size_t i = 0; i + 1 < modem->bytes.size(); ++i) {
        EXPECT_GE(gap(i, i + 1), least[i]) << "after byte " << i;
        EXPECT_LT(gap(i, i + 1), least[i] + 25) << "after byte " << i;
    }
}

TEST_F(TextUploadTest, EnterDropsThePausesFromTheNextLineOn) {
    writeFile("UP.TXT", "a\r\nbcd\r\nef\r\n");
    ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, ui::KEY_ENTER}}));
    uploadTextFile();
    settle();
    ASSERT_EQ(modem->text(), "a\rbcd\ref\r");
    EXPECT_EQ(script.missed, 0);
    EXPECT_GE(gap(1, 2), 375);  // the first line's pauses after its CR
    for (size_t i = 2; i + 1 < modem->bytes.size(); ++i) EXPECT_LT(gap(i, i + 1), 25) << "after byte " << i;
}

TEST_F(TextUploadTest, EscStopsAfterTheCurrentLine) {
    writeFile("UP.TXT", "one\r\ntwo\r\n");
    ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, ui::KEY_ESC}}));
    uploadTextFile();
    settle();
    EXPECT_EQ(modem->text(), "one\r");
    EXPECT_EQ(script.missed, 0);
}

TEST_F(TextUploadTest, LongLinesGoOutWholeWithOneCr) {
    const std::string x2046(2046, 'x'), x2047(2047, 'x');
    struct Case {
        const char* what;
        std::string text, sent;
    };
    const Case cases[] = {
        {"5000 characters", std::string(5000, 'x') + "\r\nb\r\n", std::string(5000, 'x') + "\rb\r"},
        {"twice the buffer", std::string(4094, 'x') + "\r\nb\r\n", std::string(4094, 'x') + "\rb\r"},
        {"buffer full", x2047 + "\r\nb\r\n", x2047 + "\rb\r"},
        {"CR LF across pieces", x2046 + "\r\nb\r\n", x2046 + "\rb\r"},
        {"CR LF across pieces at the end", x2046 + "\r\n", x2046 + "\r"},
        {"CR LF across pieces, then an empty line", x2046 + "\r\n\r\nb\r\n", x2046 + "\r \rb\r"},
        {"a lone CR across pieces", x2046 + "\ry\r\n", x2046 + "\ry\r"},
        {"no line end at the end", std::string(3000, 'x'), std::string(3000, 'x') + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("UP.TXT", "a\r\n" + c.text);
        modem->bytes.clear();
        ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, ui::KEY_ENTER}}));
        uploadTextFile();
        settle();
        EXPECT_EQ(modem->text(), "a\r" + c.sent);
        EXPECT_EQ(script.missed, 0);
    }
}

TEST_F(TextUploadTest, WildcardNameOffersTheTextFiles) {
    writeFile("up.txt", "hi\r\n");
    ASSERT_EQ(std::remove("TLYT.TXT"), 0);  // the only other text file
    ScreenScript script({{PROMPT, ui::KEY_ENTER}, {"UP.TXT", ui::KEY_ENTER}});
    uploadTextFile();
    settle();
    EXPECT_EQ(modem->text(), "hi\r");
    EXPECT_TRUE(script.pictureHas(0, " *.TXT "));
    EXPECT_EQ(script.missed, 0);
}

TEST_F(TextUploadTest, MissingFileOrRefusedPromptSendsNothing) {
    {
        ScreenScript script(join(typeName("NOPE.TXT"), {{"cannot find NOPE.TXT", 'x'}}));
        uploadTextFile();
        EXPECT_EQ(script.missed, 0);
    }
    {
        ScreenScript script({{PROMPT, ui::KEY_ESC}});
        uploadTextFile();
        EXPECT_EQ(script.missed, 0);
    }
    settle();
    EXPECT_EQ(modem->text(), "");
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

// The host's echo is shown during the upload; when it switches Doorway mode
// on, the upload's hints stay until it ends, and then the status line shows
// Doorway mode.
TEST_F(TextUploadTest, AHostThatSwitchesDoorwayModeDuringTheUpload) {
    writeFile("UP.TXT", "one\r\ntwo\r\n");
    modem->reply("one\r\n\x1b[=255h");
    ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, 'z'}}));
    uploadTextFile();
    settle();
    EXPECT_EQ(modem->text(), "one\rtwo\r");
    EXPECT_EQ(script.missed, 0);
    EXPECT_TRUE(terminal::emulator.doorwayMode);
    EXPECT_EQ(hintsOf(script.row(script.screens.size() - 1, 25)),
              "uploading text | ENTER-Full speed (possible data loss) | ESC-Abort upload");
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-=-Toggle Doorway Mode");
}

TEST_F(TextUploadTest, EscEndsAnUploadThatTheLineHoldsUp) {
    writeFile("UP.TXT", "abc\r\n");
    modem->lines.cts = false;  // flow control holds the first byte back
    settle();
    ScreenScript script(join(typeName("UP.TXT"), {{UPLOADING, ui::KEY_ESC}}));
    uploadTextFile();
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(modem->text(), "");
}

}  // namespace
}  // namespace app::test
