// The receiver against a scripted sender on the far end of an in-memory
// cable: whole batches, resume and skip rules, positions, errors, the end of
// the batch, cancels and the names a remote may send.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "comms/port_ops.h"
#include "comms/uart_layer.h"
#include "pc/dos.h"
#include "transfer/tests/transfer_fixture.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_receiver.h"

namespace transfer {
namespace {

using comms::commStatus;
using wire::Frame;

struct OfferedFile {
    std::string name;  // as the sender gives it
    std::string data;
    uint32_t mtime = 1797078896;  // 2026-12-12 12:34:56
    uint8_t zf0 = 0, zf1 = 0;
    std::string info;  // the information subpacket, when not the usual one
};

// A data frame followed by the ZEOF of `data`.
std::string withEof(const std::string& frame, const std::string& data) {
    return frame + wire::binaryHeader(ZEOF, uint32_t(data.size()));
}

// A sender as lrzsz behaves: ZFILE on ZRINIT, the data from the position
// asked for, ZEOF, the next file on ZRINIT, ZFIN at the end, "OO" on ZFIN.
class ScriptedSender {
public:
    ScriptedSender(TransferTest* test, std::vector<OfferedFile> files, std::function<void(const std::string&)> send)
        : files_(std::move(files)), send_(std::move(send)) {
        (void)test;
    }

    void operator()(const Frame& f) {
        if (f.kind != Frame::Header) return;
        ++headers[f.type];
        positions.push_back(f.type == ZRPOS ? int64_t(f.position()) : -1);
        switch (f.type) {
        case ZRINIT:
        case ZSKIP:
            if (f.type == ZSKIP || offered_) next_++;
            offered_ = false;
            if (next_ < files_.size()) {
                offer();
            } else if (!finSent_) {
                finSent_ = true;
                send_(wire::hexHeader(ZFIN));
            }
            break;
        case ZRPOS:
            if (requestsUnread > 0) {
                --requestsUnread;
                break;
            }
            if (beforeData) beforeData(f.position());
            sendData(f.position());
            break;
        case ZFIN:
            send_(finAnswer);
            break;
        default:
            break;
        }
    }

    std::string info(const OfferedFile& file) const {
        if (!file.info.empty()) return file.info;
        char rest[80];
        std::snprintf(rest, sizeof rest, "%zu %o 100644 0 1 %zu", file.data.size(), file.mtime, file.data.size());
        return file.name + std::string(1, '\0') + rest + std::string(1, '\0');
    }

    std::map<uint8_t, int> headers;  // counts by type of what the receiver sent
    std::vector<int64_t> positions;  // ZRPOS positions, -1 for other headers
    std::string finAnswer = "OO";
    // Requests that arrive damaged: the sender waits, silent, for one it can read.
    int requestsUnread = 0;
    std::function<void(uint32_t)> beforeData;
    // Replaces what is sent for a request (the data frame and the ZEOF),
    // given the position asked for and the file.
    std::function<std::string(uint32_t, const std::string&)> dataFor;

private:
    void offer() {
        const OfferedFile& file = files_[next_];
        offered_ = true;
        send_(wire::zfile(info(file), file.zf0, file.zf1));
    }
    void sendData(uint32_t position) {
        const std::string& data = files_[next_].data;
        send_(dataFor ? dataFor(position, data) : withEof(wire::dataFrame(position, data.substr(std::min<size_t>(position, data.size()))), data));
    }

    std::vector<OfferedFile> files_;
    std::function<void(const std::string&)> send_;
    size_t next_ = 0;
    bool offered_ = false;
    bool finSent_ = false;
};

class ZmodemReceiverTest : public TransferTest {
protected:
    StepResult receive(ScriptedSender& sender, int limit = 400000) {
        receiverStart(handle);
        return runReceiver([&](const Frame& f) { sender(f); }, limit);
    }
    ScriptedSender sender(std::vector<OfferedFile> files) {
        return ScriptedSender(this, std::move(files), [this](const std::string& b) { send(b); });
    }
    // The DOS date and time of a file in the current directory.
    uint32_t dosStampOf(const std::string& name) {
        pc::dos::Handle h = 0;
        EXPECT_EQ(pc::dos::openFile(name.c_str(), pc::dos::OPEN_READ, h), 0);
        uint16_t date = 0, time = 0;
        pc::dos::getFileDateTime(h, date, time);
        pc::dos::closeFile(h);
        return uint32_t(date) << 16 | time;
    }
    void setStamp(const std::string& name, uint32_t unixTime) {
        pc::dos::Handle h = 0;
        ASSERT_EQ(pc::dos::openFile(name.c_str(), pc::dos::OPEN_READ_WRITE, h), 0);
        const uint32_t stamp = unixToDosTime(unixTime);
        pc::dos::setFileDateTime(h, uint16_t(stamp >> 16), uint16_t(stamp));
        pc::dos::closeFile(h);
    }
};

TEST_F(ZmodemReceiverTest, ReceivesABatchByteExactWithTheSendersDates) {
    std::vector<OfferedFile> files = {
        {"empty.dat", ""}, {"small.txt", "hello\r\n@\r\x18\x11\x13"}, {"dir/sub/big.bin", patternBytes(70000)},
        {"exact.bin", patternBytes(8192, 7), 1500000000},
    };
    ScriptedSender peer = sender(files);
    EXPECT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.headers[ZFIN], 1);
    const char* stored[] = {"EMPTY.DAT", "SMALL.TXT", "BIG.BIN", "EXACT.BIN"};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(readFile(stored[i]) == files[i].data) << stored[i];
        EXPECT_EQ(dosStampOf(stored[i]), unixToDosTime(files[i].mtime)) << stored[i];
    }
    EXPECT_EQ(record().errorCount, 0);
    EXPECT_FALSE(port->stripClass);
}

TEST_F(ZmodemReceiverTest, ResumesAShorterFileWithTheSameDateAndRestartsOtherwise) {
    const std::string data = patternBytes(30000);
    struct Case {
        uint32_t localTime;
        uint8_t zf0;
        uint32_t position;
    };
    const uint32_t mtime = 1797078896;
    const Case cases[] = {
        {mtime, ZCRESUM, 12345},  // same date, resume asked for: appended
        {mtime + 3600, ZCRESUM, 0},  // another date: from the start
        {mtime, 0, 0},            // no resume asked for: overwritten
    };
    for (const Case& c : cases) {
        writeFile("PART.BIN", data.substr(0, 12345) + (c.position ? "" : "garbage"));
        setStamp("PART.BIN", c.localTime);
        ScriptedSender peer = sender({{"part.bin", data, mtime, c.zf0}});
        ASSERT_EQ(receive(peer), StepResult::Finished);
        EXPECT_EQ(commStatus, 0);
        ASSERT_FALSE(peer.positions.empty());
        EXPECT_EQ(*std::max_element(peer.positions.begin(), peer.positions.end()), int64_t(c.position));
        EXPECT_TRUE(readFile("PART.BIN") == data);
    }
}

TEST_F(ZmodemReceiverTest, SkipsAMissingFileWhenAskedToAndGoesOn) {
    ScriptedSender peer = sender({{"missing.txt", "abc", 1797078896, 0, ZMSKNOLOC}, {"next.txt", "def"}});
    static std::vector<FileEvent> events;
    events.clear();
    record().fileEventHook = [](transferHandle, FileEvent e) { events.push_back(e); };
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_FALSE(exists("MISSING.TXT"));
    EXPECT_EQ(readFile("NEXT.TXT"), "def");
    EXPECT_EQ(peer.headers[ZSKIP], 1);
    const std::vector<FileEvent> expected = {FILE_RX_START, FILE_RX_REFUSED, FILE_RX_START, FILE_RX_DONE};
    EXPECT_EQ(events, expected);
    // Every invitation but the one right after the refusal is a ZRINIT.
    EXPECT_EQ(peer.headers[ZRINIT], 2);
}

TEST_F(ZmodemReceiverTest, RefusesNamesThatLeaveTheDirectoryOrNameDevices) {
    std::filesystem::create_directory(std::filesystem::path(dir()) / "SUBDIR");
    std::vector<OfferedFile> files;
    for (const char* name : {"..", "../../evil.txt", "/", "con", "COM1.TXT", "nul.x", "*.*", "subdir", "...", "C:",
                             "lpt3"}) {
        files.push_back({name, "bad"});
    }
    files.push_back({"", "bad", 1, 0, 0, std::string("\0", 1) + "3 0\0"});  // an empty name
    files.push_back({"good.txt", "good"});
    ScriptedSender peer = sender(files);
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.headers[ZSKIP], int(files.size()) - 2);
    EXPECT_EQ(readFile("GOOD.TXT"), "good");
    EXPECT_EQ(readFile("EVIL.TXT"), "bad");  // only its base name was kept
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EVIL.TXT", "GOOD.TXT", "SUBDIR"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir()).parent_path() / "EVIL.TXT"));
}

TEST_F(ZmodemReceiverTest, BytesOfANameThatAreNotPrintableBecomeUnderscores) {
    ScriptedSender peer = sender({{"caf\xE9\xFF\x01\x7F.txt", "data"}});
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"CAF____.TXT"});
    EXPECT_EQ(readFile("CAF____.TXT"), "data");
}

TEST_F(ZmodemReceiverTest, FileInformationFields) {
    struct Case {
        std::string info;
        uint32_t size;
        bool timeIsNow;
        uint32_t time;
    };
    const std::string n("name.txt\0", 9);
    const Case cases[] = {
        {n + "123 15123456701 100644" + std::string(1, '\0'), 123, false, 015123456701},
        {n + "12x 1000" + std::string(1, '\0'), 0, false, 01000},  // letters after the digits
        {n + "77" + std::string(1, '\0'), 77, true, 0},            // no time field
        {n + "77 0000" + std::string(1, '\0'), 77, true, 0},       // only zeros
        {n, 0, true, 0},                                         // nothing after the name
        {std::string(1500, 'a'), 0, true, 0},                    // no NUL at all
    };
    for (const Case& c : cases) {
        const size_t length = std::min(c.info.size(), size_t(1024));
        std::memcpy(handle->dataBuffer, c.info.data(), length);
        handle->dataLength = uint16_t(length);
        parseFileInfo(handle);
        EXPECT_EQ(record().fileSize, c.size) << c.info.substr(0, 30);
        if (c.timeIsNow) {
            EXPECT_NEAR(double(record().fileTime), double(currentUnixTime()), 2.0);
        } else {
            EXPECT_EQ(record().fileTime, c.time);
        }
    }
    EXPECT_STREQ(record().fileName, "AAAAAAAAAAAA");  // the base name is at most 8.3 long
    setReceiveDir(handle, "in");
    std::memcpy(handle->dataBuffer, "x/y\\z/file.txt\0" "5", 17);
    handle->dataLength = 17;
    parseFileInfo(handle);
    EXPECT_STREQ(record().fileName, "IN\\FILE.TXT");
}

TEST_F(ZmodemReceiverTest, DataAtTheWrongPositionIsAskedForAgain) {
    const std::string data = patternBytes(5000);
    ScriptedSender peer = sender({{"f.bin", data}});
    bool first = true;
    peer.dataFor = [&](uint32_t position, const std::string& d) {
        if (first) {
            first = false;
            return withEof(wire::dataFrame(position + 100, d.substr(position + 100)), d);  // a ZDATA ahead of the file
        }
        return withEof(wire::dataFrame(position, d.substr(position)), d);
    };
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(readFile("F.BIN") == data);
    EXPECT_EQ(peer.headers[ZRPOS], 2);
    EXPECT_GE(record().errorCount, 1);
}

// A sender may put a data subpacket right after a hex header (a hex ZDATA,
// with a CRC-16 subpacket). Only the header's own line end, CR LF and XON,
// comes before the data: data that starts with the same bytes is kept.
TEST_F(ZmodemReceiverTest, DataAfterAHexHeaderKeepsLeadingLineEndBytes) {
    const std::string starts[] = {"\r\nline", "\nx", "\r", "\x8d\x8a", "\r\n\r\n", std::string("\x11\x11z")};
    for (const std::string& start : starts) {
        const std::string data = start + patternBytes(700);
        ScriptedSender peer = sender({{"t.txt", data}});
        peer.dataFor = [](uint32_t position, const std::string& d) {
            // The XON is sent as it is, not escaped: the line end's own XON
            // stands right before it.
            std::string sub = wire::subpacket(d.substr(position), ZCRCE, false);
            if (d[position] == '\x11') sub.replace(0, 2, "\x11");
            return withEof(wire::hexHeader(ZDATA, position) + sub, d);
        };
        ASSERT_EQ(receive(peer), StepResult::Finished);
        EXPECT_EQ(commStatus, 0);
        EXPECT_TRUE(readFile("T.TXT") == data);
        EXPECT_EQ(record().errorCount, 0);
        EXPECT_EQ(peer.headers[ZRPOS], 1);
    }
}

TEST_F(ZmodemReceiverTest, ACorruptedSubpacketIsAskedForAgainFromTheLastGoodPosition) {
    const std::string data = patternBytes(10000);
    ScriptedSender peer = sender({{"f.bin", data}});
    int frames = 0;
    peer.dataFor = [&](uint32_t position, const std::string& d) {
        std::string frame = wire::dataFrame(position, d.substr(position));
        if (frames++ == 0) frame[frame.size() / 2] ^= 0x20;
        return withEof(frame, d);
    };
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(readFile("F.BIN") == data);
    ASSERT_EQ(peer.headers[ZRPOS], 2);
    int64_t retry = -1;
    for (int64_t p : peer.positions) retry = p >= 0 ? p : retry;
    EXPECT_GT(retry, 0);
    EXPECT_EQ(retry % 1024, 0);
    EXPECT_GE(record().errorCount, 1);
}

// The frame sent again after a request arrives with its header damaged: the
// sender then streams to the end and waits at its ZEOF. The receiver asks
// again after a short silence, long before either side would give up.
TEST_F(ZmodemReceiverTest, AResentFrameWhoseHeaderIsLostIsAskedForAgainSoon) {
    const std::string data = patternBytes(10000);
    ScriptedSender peer = sender({{"f.bin", data}});
    int frames = 0;
    peer.dataFor = [&](uint32_t position, const std::string& d) {
        std::string frame = wire::dataFrame(position, d.substr(position));
        if (frames == 0) frame[frame.size() / 2] ^= 0x20;  // a damaged subpacket
        if (frames == 1) frame[4] ^= 0x20;                  // a damaged header
        ++frames;
        return withEof(frame, d);
    };
    const uint32_t before = comms::tickCount();
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(readFile("F.BIN") == data);
    EXPECT_EQ(frames, 3);
    EXPECT_LT(comms::tickCount() - before, TEN_SECONDS_TICKS);
}

// The first frame breaks off and the sender waits, silent: for a request
// it can read (ours for a damaged subpacket arrived damaged), or for the
// answer to a subpacket whose end was lost. The receiver asks again once the
// line is quiet, long before the sender would give up.
TEST_F(ZmodemReceiverTest, AQuietLineAfterALossAsksAgainSoon) {
    struct Case {
        const char* loss;
        bool requestDamaged;
        int requests;  // ZRPOS headers sent for the file
    };
    for (const Case c : {Case{"the request", true, 3}, Case{"a subpacket's end", false, 2}}) {
        const std::string data = patternBytes(10000);
        ScriptedSender peer = sender({{"f.bin", data}});
        int frames = 0;
        peer.dataFor = [&](uint32_t position, const std::string& d) {
            if (frames++ > 0) return withEof(wire::dataFrame(position, d.substr(position)), d);
            std::string frame = wire::dataFrame(position, d.substr(0, 3000));
            if (c.requestDamaged) {
                frame[frame.size() / 2] ^= 0x20;
                peer.requestsUnread = 1;
            } else {
                frame.resize(frame.size() - 6);
            }
            return frame;
        };
        const uint32_t before = comms::tickCount();
        ASSERT_EQ(receive(peer), StepResult::Finished) << c.loss;
        EXPECT_EQ(commStatus, 0) << c.loss;
        EXPECT_TRUE(readFile("F.BIN") == data) << c.loss;
        EXPECT_EQ(peer.headers[ZRPOS], c.requests) << c.loss;
        EXPECT_EQ(frames, 2) << c.loss;
        EXPECT_LT(comms::tickCount() - before, TEN_SECONDS_TICKS) << c.loss;
    }
}

// With large buffers, as downloads are made, subpackets of up to 8 KiB are
// taken as some senders send them; a longer one is refused and asked for
// again.
TEST_F(ZmodemReceiverTest, LargeBuffersTakeSubpacketsOfUpTo8KiB) {
    destroyZmodem(handle);
    createZmodem(handle, port, XFER_LARGE_BUFFERS);
    ASSERT_EQ(commStatus, 0);
    const std::string data = patternBytes(30000);
    struct Case {
        size_t block;
        int requests;  // ZRPOS headers sent for the file
    };
    for (const Case c : {Case{8192, 1}, Case{9000, 2}}) {
        ScriptedSender peer = sender({{"big.bin", data}});
        int frames = 0;
        peer.dataFor = [&](uint32_t position, const std::string& d) {
            return withEof(wire::dataFrame(position, d.substr(position), frames++ == 0 ? c.block : 1024), d);
        };
        ASSERT_EQ(receive(peer), StepResult::Finished) << c.block;
        EXPECT_EQ(commStatus, 0) << c.block;
        EXPECT_TRUE(readFile("BIG.BIN") == data) << c.block;
        EXPECT_EQ(peer.headers[ZRPOS], c.requests) << c.block;
    }
}

TEST_F(ZmodemReceiverTest, WithoutOverAndOutTheFinIsSentThreeTimes) {
    ScriptedSender peer = sender({{"f.txt", "x"}});
    peer.finAnswer = "";
    const uint32_t before = comms::tickCount();
    ASSERT_EQ(receive(peer, 2000000), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.headers[ZFIN], 3);
    EXPECT_GE(comms::tickCount() - before, 3u * 364u);
    EXPECT_EQ(readFile("F.TXT"), "x");
}

// A sender on a pty can lose its "OO" as it exits; the host's shell prompt
// comes instead. The transfer ends once the line is quiet, and no second
// ZFIN reaches the shell.
TEST_F(ZmodemReceiverTest, TheHostsPromptInsteadOfOverAndOutEndsTheTransfer) {
    ScriptedSender peer = sender({{"f.txt", "x"}});
    peer.finAnswer = "\r\nuser@board:~$ ";
    const uint32_t before = comms::tickCount();
    ASSERT_EQ(receive(peer, 2000000), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.headers[ZFIN], 1);
    EXPECT_LT(comms::tickCount() - before, FIVE_SECONDS_TICKS);
    EXPECT_EQ(readFile("F.TXT"), "x");
}

TEST_F(ZmodemReceiverTest, NoSenderEndsWithNoHandshake) {
    ScriptedSender peer = sender({});
    receiverStart(handle);
    ASSERT_EQ(runReceiver([](const Frame&) {}, 4000000), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_NO_HANDSHAKE);
    int zrinits = 0;
    for (const Frame& f : seen) zrinits += f.kind == Frame::Header && f.type == ZRINIT;
    EXPECT_EQ(zrinits, 10);
}

TEST_F(ZmodemReceiverTest, NoiseWithoutHeadersDoesNotTimeOutButSilenceDoes) {
    ScriptedSender peer = sender({{"f.bin", patternBytes(3000)}});
    int rpos = 0;
    std::string noise = patternBytes(2000, 99);
    for (char& c : noise)
        if (c == '*' || c == '\x18') c = 'n';
    peer.dataFor = [&](uint32_t position, const std::string& d) {
        if (rpos++ == 0) {
            // Noise for 200 seconds, a piece every second.
            for (int i = 0; i < 200; ++i) {
                send(noise);
                for (int k = 0; k < 50; ++k) receiverStep(handle);
                clock.advanceTicks(18);
            }
            return std::string();  // then silence until the receiver asks again
        }
        return withEof(wire::dataFrame(position, d.substr(position)), d);
    };
    ASSERT_EQ(receive(peer, 3000000), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.headers[ZRPOS], 2);
}

TEST_F(ZmodemReceiverTest, AbortingClosesThePartialFileUndated) {
    const std::string data = patternBytes(200000);
    ScriptedSender peer = sender({{"f.bin", data}});
    static TransferRecord* watched;
    watched = &record();
    port->abortCheck = [] { return watched->filePosition >= 50000; };
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    bool cancelSent = false;
    for (const Frame& f : seen) cancelSent |= f.kind == Frame::Text && f.data.find(CANCEL_SEQUENCE) != std::string::npos;
    EXPECT_TRUE(cancelSent);
    const std::string got = readFile("F.BIN");
    EXPECT_GE(got.size(), 50000u);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size()));
    EXPECT_NE(dosStampOf("F.BIN"), unixToDosTime(1797078896));
    EXPECT_FALSE(record().fileOpen);
}

// Aborted while the receive ring holds the sender back (hardware flow
// control dropped RTS): emptying the ring at the end raises RTS again, and
// the download still ends cancelled, not as a success.
TEST_F(ZmodemReceiverTest, AnAbortWhileTheRingHoldsTheSenderStillEndsCancelled) {
    ScriptedSender peer = sender({{"f.bin", patternBytes(200000)}});
    abortWhenTheRingHoldsTheFarEndBack();
    ASSERT_EQ(commStatus, 0);
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_FALSE(record().fileOpen);
}

TEST_F(ZmodemReceiverTest, TheSendersCancelEndsTheTransfer) {
    const std::string data = patternBytes(20000);
    ScriptedSender peer = sender({{"f.bin", data}});
    peer.dataFor = [](uint32_t position, const std::string& d) {
        return wire::dataFrame(position, d.substr(position, 5000)).substr(0, 4000) + CANCEL_SEQUENCE;
    };
    ASSERT_EQ(receive(peer), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_FALSE(record().fileOpen);
    EXPECT_TRUE(readFile("F.BIN") == data.substr(0, readFile("F.BIN").size()));
}

TEST_F(ZmodemReceiverTest, TakesTheAttentionStringAndAnswersRequestsItDoesNotServe) {
    receiverStart(handle);
    int acks = 0, naks = 0;
    bool greeted = false;
    ASSERT_EQ(runReceiver([&](const Frame& f) {
                  if (f.kind != Frame::Header) return;
                  if (f.type == ZRINIT && !greeted) {
                      greeted = true;
                      // A subpacket after a hex header carries a CRC-16.
                      send(wire::hexFlags(ZSINIT, 0x40) +
                           wire::subpacket(std::string("\x03\xde", 2) + std::string(1, '\0'), ZCRCW, false) +
                           wire::hexHeader(ZCOMMAND) + wire::hexHeader(ZFREECNT) + wire::hexHeader(ZFIN));
                  }
                  acks += f.type == ZACK;
                  naks += f.type == ZNAK;
                  if (f.type == ZFIN) send("OO");
              }),
              StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(std::string(handle->attention), "\x03\xde");
    EXPECT_EQ(acks, 2);  // the attention string and the free-space question
    EXPECT_EQ(naks, 1);  // commands are never run
}

TEST_F(ZmodemReceiverTest, AKeptPathStaysBelowTheReceiveDirectory) {
    record().transferOptions = XFER_KEEP_PATH;
    setReceiveDir(handle, "in");
    struct Case {
        const char* name;
        const char* fileName;
    };
    const Case cases[] = {
        {"sub/file.txt", "IN\\SUB\\FILE.TXT"},
        {"../file.txt", ""},
        {"/etc/passwd", ""},
        {"c:/file.txt", ""},
        {"a/../../b", ""},
        {"a/con/b", ""},
    };
    for (const Case& c : cases) {
        const std::string info = c.name + std::string(1, '\0') + "1";
        std::memcpy(handle->dataBuffer, info.data(), info.size());
        handle->dataLength = uint16_t(info.size());
        parseFileInfo(handle);
        EXPECT_STREQ(record().fileName, c.fileName) << c.name;
    }
}

}  // namespace
}  // namespace transfer
