/*
 * Exercises the buffered file layer at two levels. BufferedFile holds a DOS handle, a read-ahead
 * buffer and a logical position. LineFile, built on it, reads and writes text lines with CR LF
 * ends and an end-of-text mark. Tests write and read files with host streams to compare exact
 * bytes, while dosPosition asks DOS where the handle really stands, so buffered work can be told
 * apart from real DOS calls. Each file is released or freed within its own test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "testsupport/headless_machine.h"
#include "ui/files.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory of its own (DOS paths are relative
// to the current directory).
class FilesTest : public ::testing::Test {
protected:
    // The machine is reset before each test, and DOS is reset again after it.
    void SetUp() override {
        pc::resetMachine();
        ASSERT_TRUE(directory_.made());
    }
    void TearDown() override {
        pc::dos::resetDos();
    }
    static void put(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Seeking 0 from the current position moves nothing and returns where DOS has the handle. That
    // is ahead of bfTell by whatever is still unread in the buffer.
    static uint32_t dosPosition(BufferedFile* file) {
        uint32_t position = 0;
        pc::dos::seekFile(static_cast<pc::dos::Handle>(file->handle), 0, pc::dos::SEEK_FROM_CURRENT, position);
        return position;
    }

    testsupport::TemporaryDirectory directory_{"ui-files"};
};

TEST_F(FilesTest, ReadLineRules) {
    // The rules the cases show: CR LF ends a line, and a tab and the '\xC4' byte are dropped. A
    // lone LF or CR stays in the line, and a last line needs no end. A '\x1A' after the last CR LF
    // ends the file, and an empty file gives no lines.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"AB\r\nCD", {"AB", "CD"}},
        {"A\tB\r\n", {"AB"}},
        {"A\xC4" "B\r\n", {"AB"}},
        {"A\nB\r\n", {"A\nB"}},
        {"\r\n\r\nX", {"", "", "X"}},
        {"AB\r", {"AB\r"}},
        {"A\rB\r\n", {"A\rB"}},
        {"text\r\n\x1A", {"text"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        put("lines.txt", c.bytes);
        LineFile file;
        // The file is written under a lower-case name and opened by an upper-case one, so the name
        // lookup ignores case.
        ASSERT_NE(lfOpen("LINES.TXT", BF_OPEN_READ, 0, &file)->file, nullptr);
        char line[100];
        std::vector<std::string> got;
        while (lfReadLine(line, sizeof line, &file)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.bytes;
        lfRelease(&file);
    }
}

TEST_F(FilesTest, ReadLineStopsAtTheMaximumAndAtTheBuffer) {
    put("long.txt", "ABCDEFG\r\n");
    LineFile file;
    lfOpen("long.txt", BF_OPEN_READ, 0, &file);
    // maxLength caps one line: "ABC" comes back, and the rest of the line waits for the next call.
    file.maxLength = 3;
    char line[100];
    ASSERT_EQ(lfReadLine(line, sizeof line, &file), 1);
    EXPECT_STREQ(line, "ABC");
    file.maxLength = 32767;
    // A 3-byte buffer holds two characters plus the terminator, so "DE" is returned.
    ASSERT_EQ(lfReadLine(line, 3, &file), 1);
    EXPECT_STREQ(line, "DE");
    ASSERT_EQ(lfReadLine(line, sizeof line, &file), 1);
    EXPECT_STREQ(line, "FG");
    EXPECT_EQ(lfReadLine(line, sizeof line, &file), 0);
    lfRelease(&file);
}

TEST_F(FilesTest, WritingAppendsWithCrLfAndReplacesAFinalEndOfTextMark) {
    // A final '\x1A' mark is overwritten by the new text. Without a final line end, "new" joins
    // "old" directly. A '\n' written alone goes out as CR LF.
    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {"old\r\n\x1A", "old\r\nnew\r\nmore\r\n"},
        {"old", "oldnew\r\nmore\r\n"},
        {"", "new\r\nmore\r\n"},
        {"\x1A", "new\r\nmore\r\n"},
    };
    for (const Case& c : cases) {
        put("capture.txt", c.before);
        LineFile file;
        ASSERT_NE(lfOpen("CAPTURE.TXT", BF_OPEN_READ_WRITE, 0, &file)->file, nullptr);
        lfWriteLine("new", &file);
        lfWriteString("mo", &file);
        lfWriteChar(&file, 'r');
        lfWriteChar(&file, 'e');
        lfWriteChar(&file, '\n');
        lfRelease(&file);
        EXPECT_EQ(get("capture.txt"), c.after) << c.before;
    }
}

TEST_F(FilesTest, OpeningAMissingFileForWritingCreatesIt) {
    // This form returns a LineFile the caller deletes after releasing it.
    LineFile* file = lfOpen("NEW.TXT", BF_OPEN_APPEND, 512);
    ASSERT_NE(file->file, nullptr);
    lfWriteString("a\nb\n", file);
    lfWriteLine(nullptr, file);
    // The expected 8 bytes are "a\r\nb\r\n" (6) plus the bare CR LF that lfWriteLine adds for a
    // null string.
    EXPECT_EQ(lfSize(file), 8u);
    lfRelease(file);
    delete file;
    EXPECT_EQ(get("NEW.TXT"), "a\r\nb\r\n\r\n");
    // fileExists and deleteIfExists ignore case, and deleting a file that is already gone is
    // allowed.
    EXPECT_TRUE(fileExists("new.txt"));
    deleteIfExists("new.txt");
    EXPECT_FALSE(fileExists("NEW.TXT"));
    deleteIfExists("NEW.TXT");
}

TEST_F(FilesTest, ReadKeepsWhatAFillBroughtForTheNextCall) {
    put("data.bin", "0123456789abcdefghij");
    BufferedFile* file = bfAllocate(8);
    ASSERT_EQ(bfOpen(file, "data.bin", BF_OPEN_READ), 0);
    char out[32] = {};
    // The 8-byte buffer's first fill brings bytes 0-7. Five are taken, leaving 3.
    ASSERT_EQ(bfRead(file, out, 5), 5);
    EXPECT_EQ(file->left, 3);
    ASSERT_EQ(bfRead(file, out, 10), 10);  // 3 from the buffer, 7 from the next fill
    EXPECT_EQ(std::string(out, 10), "56789abcde");
    EXPECT_EQ(file->left, 1);
    // Two fills have pulled 16 bytes from DOS, and bfTell reports 15, that is 16 minus the 1 byte
    // still buffered.
    EXPECT_EQ(dosPosition(file), 16u);
    EXPECT_EQ(bfTell(file), 15);
    // Only 5 of the 20 bytes remain, so the read returns 5 and sets the end-of-file flag. The next
    // read returns 0.
    EXPECT_EQ(bfRead(file, out, 32), 5);
    EXPECT_TRUE(file->flags & BF_EOF);
    EXPECT_EQ(bfRead(file, out, 1), 0);
    bfFree(file);
}

TEST_F(FilesTest, SeekInsideTheReadBufferMakesNoDosCall) {
    put("data.bin", "0123456789abcdefghij");
    BufferedFile* file = bfAllocate(16);
    ASSERT_EQ(bfOpen(file, "data.bin", BF_OPEN_READ), 0);
    char c;
    bfRead(file, &c, 1);
    // The one-byte read already filled 16 bytes from DOS.
    EXPECT_EQ(dosPosition(file), 16u);
    ASSERT_EQ(bfSeek(file, 5, pc::dos::SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(dosPosition(file), 16u);
    EXPECT_EQ(bfTell(file), 6);
    bfRead(file, &c, 1);
    EXPECT_EQ(c, '6');
    ASSERT_EQ(bfSeek(file, -3, pc::dos::SEEK_FROM_CURRENT), 0);  // outside: through DOS
    EXPECT_EQ(bfTell(file), 4);
    bfRead(file, &c, 1);
    EXPECT_EQ(c, '4');
    // Two bytes before the end of 20 is offset 18, which holds 'i'.
    ASSERT_EQ(bfSeek(file, -2, pc::dos::SEEK_FROM_END), 0);
    bfRead(file, &c, 1);
    EXPECT_EQ(c, 'i');
    ASSERT_EQ(bfRewind(file), 0);
    bfRead(file, &c, 1);
    EXPECT_EQ(c, '0');
    bfFree(file);
}

TEST_F(FilesTest, WriteOfMoreThanTheBufferWritesWholeBuffersAtOnce) {
    BufferedFile* file = bfAllocate(512);
    ASSERT_EQ(bfCreate(file, "out.bin", BF_OPEN_WRITE), 0);
    std::string data(1000, 'x');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    // Of 1000 bytes, one full buffer of 512 reaches the file and the other 488 stay buffered.
    ASSERT_EQ(bfWrite(file, data.data(), 1000), 1000);
    EXPECT_EQ(fs::file_size("out.bin"), 512u);
    EXPECT_EQ(file->filled, 488);
    EXPECT_EQ(bfTell(file), 1000);
    ASSERT_EQ(bfWrite(file, data.data(), 1000), 1000);  // 488 + 1000: two more buffers out
    EXPECT_EQ(fs::file_size("out.bin"), 1536u);
    EXPECT_EQ(file->filled, 464);
    ASSERT_EQ(bfClose(file), 0);
    // A handle of -1 marks the file as closed.
    EXPECT_EQ(file->handle, -1);
    EXPECT_EQ(get("out.bin"), data + data);
    bfFree(file);
}

TEST_F(FilesTest, ReadAfterWriteAndWriteAfterReadKeepTheFileWhole) {
    put("rw.bin", "0123456789");
    BufferedFile* file = bfAllocate(64);
    ASSERT_EQ(bfOpen(file, "rw.bin", BF_OPEN_READ_WRITE), 0);
    char c;
    bfRead(file, &c, 1);
    bfWrite(file, "AB", 2);  // over "12", not after the read-ahead
    bfRead(file, &c, 1);
    // After the write covers offsets 1-2, reading continues at offset 3.
    EXPECT_EQ(c, '3');
    bfClose(file);
    EXPECT_EQ(get("rw.bin"), "0AB3456789");
    bfFree(file);
}

TEST_F(FilesTest, OpenModesAndFailures) {
    BufferedFile* file = bfAllocate(64);
    EXPECT_EQ(bfOpen(file, "missing.txt", BF_OPEN_READ), -1);
    EXPECT_EQ(file->handle, -1);
    EXPECT_EQ(bfCreate(file, "nodir\\x.txt", BF_OPEN_WRITE), -1);
    put("log.txt", "abc");
    ASSERT_EQ(bfOpen(file, "log.txt", BF_OPEN_APPEND), 0);
    // Append mode is recorded as 4 and starts at the end of the file, offset 3.
    EXPECT_EQ(file->mode, 4);
    EXPECT_EQ(bfTell(file), 3);
    bfWrite(file, "d", 1);
    // Freeing without an explicit close still writes out the buffered "d", as the next check
    // shows.
    bfFree(file);
    EXPECT_EQ(get("log.txt"), "abcd");
}

TEST_F(FilesTest, BlocksGoInChunks) {
    std::string big(60000, 0);
    // i*7 truncated to a char makes the content vary across all byte values.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    LineFile* out = lfOpen("block.bin", BF_OPEN_WRITE, 0);
    lfWriteBlock(big.data(), static_cast<uint32_t>(big.size()), out);
    lfRelease(out);
    delete out;
    EXPECT_EQ(get("block.bin"), big);

    LineFile in;
    lfOpen("block.bin", BF_OPEN_READ, 0, &in);
    std::string back(60000, 1);
    EXPECT_TRUE(lfReadBlock(back.data(), 60000, &in));
    EXPECT_EQ(back, big);
    // The whole block was consumed, so a further read of 10 bytes fails at the end of the file.
    EXPECT_FALSE(lfReadBlock(back.data(), 10, &in));
    lfRelease(&in);
}

}  // namespace
}  // namespace ui
