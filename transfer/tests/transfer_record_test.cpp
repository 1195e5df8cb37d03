// The transfer record: creation, getters, progress nesting, the default file
// hooks, and the date, time and octal conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>

#include "comms/port_ops.h"
#include "transfer/crc.h"
#include "transfer/file_hooks.h"
#include "transfer/tests/transfer_fixture.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_receiver.h"

namespace transfer {
namespace {

using comms::commStatus;

TEST(TransferTime, PackAndUnpackDosTime) {
    const uint32_t stamp = packDosTime(13, 45, 31, 1994, 6, 15);
    EXPECT_EQ(stamp >> 16, 0x1CCFu);
    EXPECT_EQ(stamp & 0xFFFF, 0x6DAFu);  // seconds rounded down to 30
    uint8_t h, m, s, mo, d;
    uint16_t y;
    unpackDosTime(stamp, h, m, s, y, mo, d);
    EXPECT_EQ((std::vector<int>{h, m, s, y, mo, d}), (std::vector<int>{13, 45, 30, 1994, 6, 15}));
}

// Sets the time zone for one test and puts back the one before.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* before = std::getenv("TZ");
        had_ = before != nullptr;
        if (had_) before_ = before;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had_) {
            setenv("TZ", before_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string before_;
};

TEST(TransferTime, DosAndUnixTimes) {
    const TimeZone utc("UTC0");
    resetTransferStartup();
    transferStartup();
    EXPECT_EQ(dosTimeToUnix(packDosTime(0, 0, 0, 1980, 1, 1)), 315532800u);
    EXPECT_EQ(dosTimeToUnix(packDosTime(12, 34, 56, 2026, 12, 12)), 1797078896u);
    EXPECT_EQ(unixToDosTime(1797078896u), packDosTime(12, 34, 56, 2026, 12, 12));
    EXPECT_EQ(unixToDosTime(1797078897u), packDosTime(12, 34, 56, 2026, 12, 12));  // two-second steps
    // Moments a DOS stamp cannot hold give its first or last moment.
    EXPECT_EQ(unixToDosTime(0), packDosTime(0, 0, 0, 1980, 1, 1));
    EXPECT_EQ(unixToDosTime(0xFFFFFFFF), packDosTime(23, 59, 59, 2078, 12, 31));
}

// DOS stamps are local time, in the user's zone with the daylight saving of
// the moment; seconds since 1970 are UTC. West and east of UTC, in winter
// and summer, both ways.
TEST(TransferTime, DosTimesAreLocalToTheUsersZone) {
    resetTransferStartup();
    transferStartup();
    struct Case {
        const char* zone;
        uint32_t unix;
        uint32_t dos;
    };
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", 1797078896u, packDosTime(7, 34, 56, 2026, 12, 12)},  // standard time
        {"EST5EDT,M3.2.0,M11.1.0", 1782907200u, packDosTime(8, 0, 0, 2026, 7, 1)},      // daylight saving
        {"IST-5:30", 1797078896u, packDosTime(18, 4, 56, 2026, 12, 12)},
        {"IST-5:30", 1797114896u, packDosTime(4, 4, 56, 2026, 12, 13)},  // the next day there
    };
    for (const Case& c : cases) {
        const TimeZone zone(c.zone);
        EXPECT_EQ(unixToDosTime(c.unix), c.dos) << c.zone << " " << c.unix;
        EXPECT_EQ(dosTimeToUnix(c.dos), c.unix) << c.zone << " " << c.unix;
    }
}

TEST(TransferTime, OctalFields) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"00000000000005", 5},     // leading zeros go before the length test
        {"15304206700", 01530420670 * 8u},  // eleven digits: times after 2004
        {"37777777777", 0xFFFFFFFFu},
        {"40000000000", 0},        // does not fit in 32 bits
        {"123456712345", 0},       // twelve significant digits
        {"", 0},
        {"  17 \x80", 15},         // blanks and high bytes trimmed
        {"18", 0},                 // not octal
        {"000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseOctal(c.text), c.value) << c.text;
    char field[13];
    octalField(01530420670, field);
    EXPECT_STREQ(field, "001530420670");
    char trimmed[256];
    trimNumber(" \t0012 0\x81 ", trimmed);
    EXPECT_STREQ(trimmed, "12 0");
}

class TransferRecordTest : public TransferTest {};

TEST_F(TransferRecordTest, CreationChecksTheTransmitRing) {
    // The ring must hold one escaped subpacket of the normal size (2078
    // bytes), with large buffers too: the blocks sent stay at 1024.
    transferHandle large = nullptr;
    comms::portResizeBuffers(port, 0, 2077);
    createZmodem(large, port, XFER_LARGE_BUFFERS);
    EXPECT_EQ(commStatus, 19936);
    EXPECT_EQ(large, nullptr);
    comms::portResizeBuffers(port, 0, 2078);
    createZmodem(large, port, XFER_LARGE_BUFFERS);
    ASSERT_EQ(commStatus, 0);
    EXPECT_EQ(recordOf(large).blockSize, 1024);
    EXPECT_EQ(large->largeBuffers, 0);
    EXPECT_EQ(large->dataCapacity, 8192);
    destroyZmodem(large);
    // The defaults a ZModem transfer starts with.
    EXPECT_EQ(record().headerTimeout, 1092);
    EXPECT_EQ(record().sendTimeout, 1092);
    EXPECT_EQ(record().blockOverhead, 20);
    EXPECT_EQ(handle->management, 5);
    EXPECT_EQ(handle->finTimeout, 364);
}

TEST_F(TransferRecordTest, SettersAndGetters) {
    setReceiveDir(handle, "c:\\incoming\\\x81");
    EXPECT_STREQ(record().receiveDir, "C:\\INCOMING\\\x9a");
    std::strcpy(record().fileName, "C:\\DATA\\LONGFILENAME.TEXT");
    char name[13];
    EXPECT_STREQ(getFileName(handle, name), "LONGFILENAME");
    std::string pattern(120, 'x');
    setSendSpec(handle, pattern.c_str());
    EXPECT_EQ(std::strlen(record().sendSpec), size_t(SEND_SPEC_SIZE - 1));
}

TEST_F(TransferRecordTest, BytesTransferredAllowsForQueuedOutput) {
    // CTS down and hardware flow control on: queued output stays queued.
    pc::ModemLines lines;
    lines.dsr = lines.dcd = true;
    far->setLines(lines);
    comms::portSetHwFlow(port, 1500, 100, comms::FLOW_CTS);
    settle();
    record().bytesTransferred = 5000;
    const std::string bytes(1500, 'x');
    comms::portPutBlock(port, reinterpret_cast<const uint8_t*>(bytes.data()), 1000);
    EXPECT_EQ(comms::portTxPending(port), 1000);
    EXPECT_EQ(getBytesTransferred(handle), 5000u);  // less than a block: nothing taken back
    comms::portPutBlock(port, reinterpret_cast<const uint8_t*>(bytes.data()), 500);
    EXPECT_EQ(getBytesTransferred(handle), 5000u - 1480u);
    record().bytesTransferred = 1000;
    EXPECT_EQ(getBytesTransferred(handle), 0u);
}

TEST_F(TransferRecordTest, ProgressHookSeesFirstAndLastOnlyAtTheOutermostLevel) {
    static std::vector<std::pair<bool, bool>> calls;
    static std::vector<StatusCode> statuses;
    calls.clear();
    statuses.clear();
    setStatusHook(handle, [](transferHandle, bool first, bool last) {
        calls.emplace_back(first, last);
        statuses.push_back(commStatus);
    });
    beginProgress(handle);
    beginProgress(handle);
    commStatus = ST_HUNTING;
    reportProgress(handle, false, false);
    EXPECT_EQ(commStatus, ST_HUNTING);  // put back after the hook
    endProgress(handle);
    endProgress(handle);
    endProgress(handle);  // unbalanced: nothing
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {false, false}, {false, false}, {false, false}, {false, true}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(statuses[2], 0);  // the hook never sees the hunt's own statuses
}

class TransferFileHookTest : public TransferTest {
protected:
    // Reads the whole file the way the transmitter does; the block lengths.
    std::vector<int> readBlocks(const std::string& name, std::string& content) {
        std::strcpy(record().fileName, name.c_str());
        openFileForSend(handle);
        EXPECT_EQ(commStatus, 0);
        std::vector<int> lengths;
        record().filePosition = 0;
        uint8_t block[1024];
        for (int i = 0; i < 100; ++i) {
            uint16_t length = 1024;
            const bool end = readFileBlock(handle, block, length);
            lengths.push_back(end ? -int(length) - 1 : int(length));  // negative: with the end flag
            content.append(reinterpret_cast<char*>(block), length);
            record().filePosition += length;
            if (end) break;
        }
        closeSendFile(handle);
        return lengths;
    }
};

TEST_F(TransferFileHookTest, ReadAheadBlockBoundaries) {
    struct Case {
        size_t size;
        std::vector<int> blocks;  // -(n + 1): n bytes with the end flag
    };
    const Case cases[] = {
        {8192, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, -1}},
        {1000, {-1001}},
        {0, {-1}},
        {9000, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, -809}},
    };
    for (const Case& c : cases) {
        const std::string data = patternBytes(c.size, uint32_t(c.size));
        writeFile("F.BIN", data);
        std::string content;
        EXPECT_EQ(readBlocks("F.BIN", content), c.blocks) << c.size;
        EXPECT_EQ(content, data);
        EXPECT_EQ(record().fileSize, c.size);
    }
}

TEST_F(TransferFileHookTest, ReadingAgainFromAnEarlierPositionReloads) {
    const std::string data = patternBytes(20000);
    writeFile("F.BIN", data);
    std::strcpy(record().fileName, "F.BIN");
    openFileForSend(handle);
    uint8_t block[1024];
    for (uint32_t position : {0u, 9000u, 12000u, 3000u, 17500u, 19999u}) {
        record().filePosition = position;
        uint16_t length = 1024;
        readFileBlock(handle, block, length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), data.substr(position, length)) << position;
    }
    closeSendFile(handle);
}

TEST_F(TransferFileHookTest, WriteBehindKeepsEveryByteInOrder) {
    std::strcpy(record().fileName, "OUT.BIN");
    zmodemOpenReceive(handle);
    ASSERT_EQ(commStatus, 0);
    const std::string data = patternBytes(50000);
    for (size_t at = 0; at < data.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, data.size() - at);
        ASSERT_FALSE(writeFileBlock(handle, reinterpret_cast<const uint8_t*>(data.data() + at), uint16_t(n)));
        record().filePosition += uint32_t(n);
    }
    closeReceivedFile(handle);
    EXPECT_EQ(readFile("OUT.BIN"), data);
    EXPECT_TRUE(writeFileBlock(handle, reinterpret_cast<const uint8_t*>("x"), 1));
    EXPECT_EQ(commStatus, 103);
}

TEST_F(TransferFileHookTest, DirectorySearchResults) {
    writeFile("A.TXT", "a");
    writeFile("B.TXT", "b");
    std::filesystem::create_directory(std::filesystem::path(dir()) / "SUB.TXT");
    port->stripClass = true;
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
        StatusCode status;  // after the list ends
    };
    const Case cases[] = {
        {"*.TXT", {"A.TXT", "B.TXT"}, 0},  // the directory is not sent
        {"*.ZIP", {}, ST_NO_MATCHING_FILES},
        {"NODIR\\*.*", {}, ST_DIRECTORY_NOT_FOUND},
        {"", {}, ST_NO_SEND_SPEC},
    };
    for (const Case& c : cases) {
        setSendSpec(handle, c.pattern);
        record().firstSearch = true;
        std::vector<std::string> names;
        char path[FILE_NAME_SIZE];
        while (nextMatchingFile(handle, path)) names.push_back(path);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.pattern;
        EXPECT_EQ(commStatus, c.status) << c.pattern;
    }
    setSendSpec(handle, ".\\A.*");
    record().firstSearch = true;
    char path[FILE_NAME_SIZE];
    ASSERT_TRUE(nextMatchingFile(handle, path));
    EXPECT_STREQ(path, ".\\A.TXT");
}

TEST_F(TransferFileHookTest, FileCrc32CountsUpToTheLimit) {
    writeFile("C.BIN", "123456789");
    EXPECT_EQ(~fileCrc32(handle, "C.BIN", 0), 0xCBF43926u);
    EXPECT_EQ(fileCrc32(handle, "C.BIN", 3), crc32Update('3', crc32Update('2', crc32Update('1', 0xFFFFFFFF))));
    fileCrc32(handle, "MISSING.BIN", 0);
    EXPECT_EQ(commStatus, 10002);
}

}  // namespace
}  // namespace transfer
