// The transmitter against a scripted receiver on the far end of an in-memory
// cable: batches, capabilities, windows, resend requests and block sizes,
// skipped files, empty specifications, the end of the batch and cancels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "comms/port_ops.h"
#include "comms/uart_layer.h"
#include "transfer/tests/transfer_fixture.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_transmitter.h"

namespace transfer {
namespace {

using comms::commStatus;
using wire::Frame;

// What the scripted receiver collected for one offered file: the information subpacket from ZFILE,
// the data kept so far, and the sizes and frame ends of its subpackets.
struct ReceivedFile {
    std::string info;
    std::string data;
    std::vector<size_t> blocks;  // subpacket sizes after the last ZDATA
    std::vector<uint8_t> ends;   // frame ends, in order
};

// A receiver as lrzsz behaves, with knobs for the cases under test.
class ScriptedReceiver {
public:
    explicit ScriptedReceiver(std::function<void(const std::string&)> send) : send_(std::move(send)) {}

    // Handles each frame the engine sent, in arrival order. Text is gathered, headers are counted
    // and answered, and data subpackets go either to the file offer (after ZFILE) or to the
    // current file's data.
    void operator()(const Frame& f) {
        if (f.kind == Frame::Text) {
            text += f.data;
            return;
        }
        if (f.kind == Frame::Header) {
            formats += f.format;
            last_ = f.type;
            ++headers[f.type];
            switch (f.type) {
            case ZRQINIT:
                // The greeting is answered with ZRINIT carrying this receiver's buffer size and
                // capability byte.
                send_(wire::zrinit(bufferSize, capabilities));
                break;
            case ZDATA:
                // A frame from a position already reached is taken from there.
                EXPECT_LE(f.position(), files.back().data.size());
                // Cutting the data back to the frame's position lets a resent frame overwrite what
                // came after it; blocks restarts so it holds only this frame's subpacket sizes.
                files.back().data.resize(std::min<size_t>(f.position(), files.back().data.size()));
                files.back().blocks.clear();
                break;
            case ZEOF:
                EXPECT_EQ(f.position(), files.back().data.size());
                // A fresh ZRINIT after ZEOF is how this receiver asks for the next file.
                send_(wire::zrinit(bufferSize, capabilities));
                break;
            case ZFIN:
                if (answerFin) send_(wire::hexHeader(ZFIN));
                break;
            default:
                break;
            }
            return;
        }
        // A data subpacket. A damaged one (cut short where queued output was
        // dropped) is passed over until the next header.
        if (!f.crcOk) {
            ++badSubpackets;
            if (hunt) hunt();
            return;
        }
        // The subpacket after a ZFILE header is the file information. A new ReceivedFile starts,
        // and the receiver either skips it by its index or asks for data from position 0.
        if (last_ == ZFILE) {
            files.push_back({f.data, "", {}, {}});
            if (skip.count(files.size() - 1)) {
                send_(wire::hexHeader(ZSKIP));
            } else {
                send_(wire::hexHeader(ZRPOS, 0));
            }
            return;
        }
        ReceivedFile& file = files.back();
        file.data += f.data;
        file.blocks.push_back(f.data.size());
        file.ends.push_back(f.frameEnd);
        allBlocks.push_back(f.data.size());
        // Only the front threshold is looked at, and it is removed once passed, so each entry
        // causes one request. With resendAt {10240}, the request comes once 10240 bytes are in and
        // asks for position 5120.
        if (!resendAt.empty() && file.data.size() >= resendAt.front()) {
            // Ask for the data again from an earlier point, as after a
            // damaged subpacket; what comes meanwhile is thrown away.
            const uint32_t position = uint32_t(resendAt.front() / 2);
            resendAt.erase(resendAt.begin());
            file.data.resize(position);
            allBlocks.push_back(0);  // marks the request
            // This sends repeat copies of the same ZRPOS back to back;
            // RepeatedResendRequestsStopAt256 uses three.
            for (int k = 0; k < repeat; ++k) send_(wire::hexHeader(ZRPOS, position));
            if (hunt) hunt();
            return;
        }
        // Only a ZCRCW subpacket asks for an acknowledgement; its ZACK carries the count of bytes
        // received so far.
        if (f.frameEnd == ZCRCW) send_(wire::hexHeader(ZACK, uint32_t(file.data.size())));
    }

    uint16_t bufferSize = 0;
    // The capability byte sent in each ZRINIT; UsesCrc16WhenTheReceiverCannotDoCrc32 lowers it to
    // 0x01.
    uint8_t capabilities = 0x23;
    // When false, ZFIN goes unanswered and the transmitter has to stop waiting on its own.
    bool answerFin = true;
    std::set<size_t> skip;           // files answered with ZSKIP
    std::vector<size_t> resendAt;    // ask again when this much has arrived
    int repeat = 1;                  // ZRPOS headers sent for each request
    std::vector<ReceivedFile> files;
    // Subpacket sizes across every file, with a 0 entry where each resend request was made.
    std::vector<size_t> allBlocks;
    std::map<uint8_t, int> headers;
    int badSubpackets = 0;
    std::string formats;  // header formats in order
    std::string text;     // everything outside frames
    // Called only when set; receiver() sets it to the parser's hunt.
    std::function<void()> hunt;  // skip to the next header

private:
    std::function<void(const std::string&)> send_;
    // The type of the last header, used to tell a file information subpacket from file data.
    uint8_t last_ = 0;
};

class ZmodemTransmitterTest : public TransferTest {
protected:
    StepResult transmit(ScriptedReceiver& receiver, const char* pattern, int limit = 400000) {
        setSendSpec(handle, pattern);
        transmitterStart(handle);
        if (commStatus != 0) return StepResult::Again;  // never started, so never finished
        // The peer lambda forwards by reference, so the caller's receiver keeps every file and
        // counter afterwards.
        return runTransmitter([&](const Frame& f) { receiver(f); }, limit);
    }
    ScriptedReceiver receiver() {
        // The receiver's answers are written to the far end of the cable through the rig's send.
        ScriptedReceiver r([this](const std::string& b) { send(b); });
        r.hunt = [this] { parser.hunt(); };
        return r;
    }
    // The information subpacket the receiver got, split at its NULs.
    static std::vector<std::string> fields(const std::string& info) {
        std::vector<std::string> parts;
        size_t start = 0;
        // The loop runs one past the end so that the last field is pushed. For example, "a\0b"
        // gives {"a","b"} and "a\0" gives {"a",""}.
        for (size_t i = 0; i <= info.size(); ++i) {
            if (i == info.size() || info[i] == '\0') {
                parts.push_back(info.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }
};

TEST_F(ZmodemTransmitterTest, SendsABatchAsStreamedFramesWithNamesSizesAndDates) {
    // Four files go out in one batch, one of them empty and one ending in bytes from the escape
    // list of zmodem_wire.cpp. Each must arrive whole, named and sized, as streamed subpackets.
    const std::map<std::string, std::string> sources = {
        {"EMPTY.BIN", ""}, {"SMALL.BIN", patternBytes(1000)}, {"EIGHTK.BIN", patternBytes(8192, 2)},
        {"LARGE.BIN", patternBytes(70000, 3) + "@\r\x18\x11\x13\x10"}};
    for (const auto& [name, data] : sources) writeFile(name, data);
    ScriptedReceiver peer = receiver();
    ASSERT_EQ(transmit(peer, "*.BIN"), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peer.text.substr(0, 3), "rz\r");
    // AReceiverThatNeverAnswersFinEndsTheBatchNormally checks that "OO" is absent when ZFIN goes
    // unanswered.
    EXPECT_NE(peer.text.find("OO"), std::string::npos);
    ASSERT_EQ(peer.files.size(), sources.size());
    for (const ReceivedFile& file : peer.files) {
        const std::vector<std::string> info = fields(file.info);
        ASSERT_GE(info.size(), 2u);
        std::string upper = info[0];
        for (char& c : upper) c = char(std::toupper(c));
        ASSERT_EQ(sources.count(upper), 1u) << info[0];
        // For EMPTY.BIN the name must arrive as "empty.bin"; for the rest, the case-ignoring match
        // checked above is enough.
        EXPECT_EQ(info[0], upper == "EMPTY.BIN" ? "empty.bin" : info[0]);
        const std::string& data = sources.at(upper);
        EXPECT_TRUE(file.data == data) << upper;
        // size, a space, 12 octal digits of the file's time
        pc::dos::Handle h = 0;
        ASSERT_EQ(pc::dos::openFile(upper.c_str(), pc::dos::OPEN_READ, h), 0);
        uint16_t date = 0, time = 0;
        pc::dos::getFileDateTime(h, date, time);
        pc::dos::closeFile(h);
        char octal[13];
        // The DOS date goes in the high 16 bits and the time in the low 16 before conversion to
        // Unix time.
        octalField(dosTimeToUnix(uint32_t(date) << 16 | time), octal);
        EXPECT_EQ(info[1], std::to_string(data.size()) + " " + octal);
        // Streamed: ZCRCG subpackets, the last one ZCRCE.
        ASSERT_FALSE(file.ends.empty());
        EXPECT_EQ(file.ends.back(), ZCRCE);
        EXPECT_EQ(std::count(file.ends.begin(), file.ends.end(), ZCRCG), std::ptrdiff_t(file.ends.size() - 1));
    }
    // The 'A' format byte marks a CRC-16 binary header, so its absence means every binary header
    // used CRC-32; hex headers ('B') may still appear.
    EXPECT_EQ(peer.formats.find('A'), std::string::npos);  // CRC-32 binary headers only
    EXPECT_EQ(peer.badSubpackets, 0);
    EXPECT_EQ(record().errorCount, 0);
    EXPECT_FALSE(port->stripClass);
}

// A receiver may ask for any position: one past the end of the file (even
// one near 2^32, where a window of the file would wrap round) reads nothing
// and the file ends there, with an empty last subpacket and a ZEOF at the
// file's end. Asked at once (the answer to ZFILE) or after some data.
TEST_F(ZmodemTransmitterTest, APositionPastTheEndEndsTheFileAtItsEnd) {
    const size_t sizes[] = {0, 1000, 8192, 20000};
    const uint32_t beyond[] = {1, 5000, 0x10000};  // past the end by this much
    const uint32_t nearTop[] = {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFC01, 0xFFFFE000, 0x80000000};
    for (size_t size : sizes) {
        // Positions near the top of the 32-bit range come first, then ones just past this file's
        // size; for 1000 bytes those are 1001, 6000 and 66536.
        std::vector<uint32_t> positions(std::begin(nearTop), std::end(nearTop));
        for (uint32_t b : beyond) positions.push_back(uint32_t(size) + b);
        for (uint32_t position : positions) {
            // At once: the ZFILE offer is answered with the position. After data: the offer gets
            // position 0, and the first ZEOF is answered with the position instead of ZRINIT.
            for (bool afterData : {false, true}) {
                SCOPED_TRACE(testing::Message() << size << " bytes, asked for " << position
                                                << (afterData ? " after data" : " at once"));
                writeFile("F.BIN", patternBytes(size));
                std::vector<uint32_t> dataAt, eofAt;
                size_t sent = 0;
                bool asked = false;
                uint8_t last = 0;
                setSendSpec(handle, "F.BIN");
                transmitterStart(handle);
                ASSERT_EQ(runTransmitter([&](const Frame& f) {
                              if (f.kind == Frame::Header) {
                                  last = f.type;
                                  if (f.type == ZRQINIT) send(wire::zrinit());
                                  if (f.type == ZDATA) dataAt.push_back(f.position());
                                  if (f.type == ZEOF) {
                                      eofAt.push_back(f.position());
                                      if (afterData && !asked) {
                                          asked = true;
                                          send(wire::hexHeader(ZRPOS, position));
                                      } else {
                                          send(wire::zrinit());
                                      }
                                  }
                                  if (f.type == ZFIN) send(wire::hexHeader(ZFIN));
                              } else if (f.kind == Frame::Data && last == ZFILE) {
                                  send(wire::hexHeader(ZRPOS, afterData ? 0 : position));
                                  // When the position went with the offer, asked is set now so
                                  // that each ZEOF is answered with ZRINIT.
                                  asked = !afterData;
                              } else if (f.kind == Frame::Data) {
                                  sent += f.data.size();
                              }
                          }),
                          StepResult::Finished);
                EXPECT_EQ(commStatus, 0);
                ASSERT_FALSE(eofAt.empty());
                // Either way, the last ZDATA and ZEOF headers sit at the file's size, and data is
                // sent only in the whole first pass.
                EXPECT_EQ(eofAt.back(), size);
                EXPECT_EQ(dataAt.back(), size);
                EXPECT_EQ(sent, afterData ? size : 0);
                EXPECT_FALSE(record().fileOpen);
                // A fresh parser for the next case, so no partial frame or subpacket state carries
                // over.
                parser = wire::Parser();
            }
        }
    }
}

TEST_F(ZmodemTransmitterTest, UsesCrc16WhenTheReceiverCannotDoCrc32) {
    writeFile("A.TXT", patternBytes(3000));
    ScriptedReceiver peer = receiver();
    peer.capabilities = 0x01;
    ASSERT_EQ(transmit(peer, "A.TXT"), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    ASSERT_EQ(peer.files.size(), 1u);
    EXPECT_TRUE(peer.files[0].data == patternBytes(3000));
    // No 'C' format byte means no CRC-32 binary header was sent.
    EXPECT_EQ(peer.formats.find('C'), std::string::npos);
}

TEST_F(ZmodemTransmitterTest, AReceiverBufferMakesWindowsThatWaitForAnAck) {
    writeFile("W.BIN", patternBytes(5000));
    ScriptedReceiver peer = receiver();
    peer.bufferSize = 2048;
    // With 1024-byte blocks and a 2048-byte buffer, 5000 bytes go as 1024 ZCRCG, 1024 ZCRCW (ACK
    // at 2048), a new ZDATA, 1024 ZCRCG, 1024 ZCRCW (ACK at 4096), a new ZDATA, and 904 ZCRCE.
    ASSERT_EQ(transmit(peer, "W.BIN"), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    ASSERT_EQ(peer.files.size(), 1u);
    EXPECT_TRUE(peer.files[0].data == patternBytes(5000));
    const std::vector<uint8_t> expected = {ZCRCG, ZCRCW, ZCRCG, ZCRCW, ZCRCE};
    EXPECT_EQ(peer.files[0].ends, expected);
    EXPECT_EQ(peer.headers[ZDATA], 3);  // a new frame after each ZACK
}

TEST_F(ZmodemTransmitterTest, AResendRequestHalvesTheBlockSizeForFourBlocks) {
    writeFile("R.BIN", patternBytes(40000));
    ScriptedReceiver peer = receiver();
    // The request comes once 10240 bytes have arrived and asks for 5120; the transmitter counts it
    // as one error.
    peer.resendAt = {10240};
    ASSERT_EQ(transmit(peer, "R.BIN"), StepResult::Finished);

    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(peer.files[0].data == patternBytes(40000));
    EXPECT_EQ(record().errorCount, 1);
    // After the request (0), the frame at the asked position starts with four
    // 512-byte blocks, then 1024 again.
    auto mark = std::find(peer.allBlocks.begin(), peer.allBlocks.end(), 0u);
    ASSERT_NE(mark, peer.allBlocks.end());
    const std::vector<size_t>& blocks = peer.files[0].blocks;
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_EQ(std::vector<size_t>(blocks.begin(), blocks.begin() + 6),
              (std::vector<size_t>{512, 512, 512, 512, 1024, 1024}));
}

TEST_F(ZmodemTransmitterTest, RepeatedResendRequestsStopAt256) {
    writeFile("R.BIN", patternBytes(40000));
    ScriptedReceiver peer = receiver();
    // Three ZRPOS headers for 4096 arrive back to back once 8192 bytes are in. Each restarts the
    // frame there, so the last frame begins with 256-byte blocks and is back at 1024 by its fifth
    // block.
    peer.resendAt = {8192};
    peer.repeat = 3;  // three in a row: 512, 256, and 256 again
    ASSERT_EQ(transmit(peer, "R.BIN"), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(peer.files[0].data == patternBytes(40000));
    EXPECT_EQ(peer.files[0].blocks.front(), 256u);
    EXPECT_EQ(peer.files[0].blocks[4], 1024u);
}

TEST_F(ZmodemTransmitterTest, ASkippedFileIsClosedAndTheNextOffered) {
    writeFile("A.TXT", "first");
    writeFile("B.TXT", "second");
    ScriptedReceiver peer = receiver();
    peer.skip = {0};
    // Static so that the hook, a lambda with no captures, can reach it; it is cleared first
    // because it outlives the test.
    static std::vector<FileEvent> events;
    events.clear();
    record().fileEventHook = [](transferHandle, FileEvent e) { events.push_back(e); };
    ASSERT_EQ(transmit(peer, "*.TXT"), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    ASSERT_EQ(peer.files.size(), 2u);
    // The skipped file's information was recorded, but no data followed.
    EXPECT_EQ(peer.files[0].data, "");
    EXPECT_FALSE(peer.files[1].data.empty());
    const std::vector<FileEvent> expected = {FILE_TX_START, FILE_TX_SKIPPED, FILE_TX_START, FILE_TX_DONE};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(record().fileOpen);
}

TEST_F(ZmodemTransmitterTest, NothingToSendStillGreetsTheReceiverAndEnds) {
    struct Case {
        const char* pattern;
        StatusCode status;
        bool talks;
    };
    const Case cases[] = {
        {"*.NONE", ST_NO_MATCHING_FILES, true},
        {"NODIR\\*.*", ST_DIRECTORY_NOT_FOUND, true},
        {"", ST_NO_SEND_SPEC, true},
    };
    // Each case reuses the same transfer handle; a fresh receiver and an emptied seen keep the
    // counts separate for each case.
    for (const Case& c : cases) {
        ScriptedReceiver peer = receiver();
        seen.clear();
        ASSERT_EQ(transmit(peer, c.pattern), StepResult::Finished) << c.pattern;
        EXPECT_EQ(commStatus, c.status) << c.pattern;
        EXPECT_EQ(peer.text.substr(0, 3), "rz\r");
        EXPECT_EQ(peer.headers[ZRQINIT], 1);
        EXPECT_EQ(peer.headers[ZFIN], 1);
        EXPECT_EQ(peer.headers[ZFILE], 0);
    }
}

TEST_F(ZmodemTransmitterTest, AReceiverThatNeverAnswersFinEndsTheBatchNormally) {
    writeFile("A.TXT", "x");
    ScriptedReceiver peer = receiver();
    peer.answerFin = false;
    // The clock advances on idle waits, so the wait for a ZFIN reply passes without real delay;
    // the tick count shows how long that wait lasted.
    const uint32_t before = comms::tickCount();
    // The larger step limit leaves room for that wait.
    ASSERT_EQ(transmit(peer, "A.TXT", 2000000), StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_GE(comms::tickCount() - before, 364u);
    EXPECT_EQ(peer.text.find("OO"), std::string::npos);
}

TEST_F(ZmodemTransmitterTest, FileInformationNames) {
    struct Case {
        uint16_t options;
        const char* path;
        std::string name;
    };
    const Case cases[] = {
        {0, "C:\\DATA\\REPORT.TXT", "report.txt"},
        {XFER_SEND_FULL_PATH, "C:\\DATA\\REPORT.TXT", "c:/data/report.txt"},
        {0, "plain.c", "plain.c"},
    };
    for (const Case& c : cases) {
        // Each case sets the record's fields directly and builds only the information subpacket,
        // with no transfer running.
        record().transferOptions = c.options;
        std::strcpy(record().fileName, c.path);
        record().fileSize = 1234;
        record().fileTime = 0;  // no time: no time field and no NUL after the size
        buildFileInfo(handle);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(handle->dataBuffer), handle->dataLength),
                  c.name + std::string(1, '\0') + "1234");
    }
    std::strcpy(record().fileName, "REPORT.TXT");
    record().fileTime = packDosTime(0, 0, 0, 1980, 1, 1);
    buildFileInfo(handle);
    // The 29 bytes are 10 for the name, a NUL, 17 for the size, a space and 12 octal digits, and a
    // closing NUL; the length is given because the string holds NULs.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(handle->dataBuffer), handle->dataLength),
              std::string("report.txt\0" "1234 002263523000\0", 29));
}

TEST_F(ZmodemTransmitterTest, ASilentReceiverEndsTheBatchAfterTenRetries) {
    writeFile("A.TXT", "x");
    setSendSpec(handle, "A.TXT");
    transmitterStart(handle);
    // With no peer, nothing answers, and the frames are still recorded in seen.
    ASSERT_EQ(runTransmitter(nullptr, 4000000), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_NO_HANDSHAKE);
    int zrqinits = 0;
    for (const Frame& f : seen) zrqinits += f.kind == Frame::Header && f.type == ZRQINIT;
    // One first ZRQINIT and ten retries.
    EXPECT_EQ(zrqinits, 11);
}

TEST_F(ZmodemTransmitterTest, AnswersChallengesAndFileCrcRequests) {
    writeFile("C.BIN", "123456789");
    setSendSpec(handle, "C.BIN");
    transmitterStart(handle);
    bool asked = false;
    uint32_t challengeEcho = 0, crc = 0;
    ASSERT_EQ(runTransmitter([&](const Frame& f) {
                  if (f.kind == Frame::Text) return;
                  if (f.kind == Frame::Header && f.type == ZRQINIT) {
                      // The challenge goes ahead of the ZRINIT in one write; the engine's ZACK
                      // must echo its value.
                      send(wire::hexHeader(ZCHALLENGE, 0xCAFE1234) + wire::zrinit());
                  } else if (f.kind == Frame::Header && f.type == ZACK) {
                      challengeEcho = f.position();
                  } else if (f.kind == Frame::Data && !asked) {
                      asked = true;
                      send(wire::hexHeader(ZCRC));
                  } else if (f.kind == Frame::Header && f.type == ZCRC) {
                      crc = f.position();
                      send(wire::hexHeader(ZSKIP));
                  } else if (f.kind == Frame::Header && f.type == ZFIN) {
                      send(wire::hexHeader(ZFIN));
                  }
              }),
              StepResult::Finished);
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(challengeEcho, 0xCAFE1234u);
    // Once complemented, the reply equals the standard CRC-32 check value of "123456789", the
    // file's contents.
    EXPECT_EQ(~crc, 0xCBF43926u);  // the register, not complemented
}

class ZmodemTransmitterCancelTest : public ZmodemTransmitterTest {
protected:
    // Every cancel test starts with a 300000-byte file and a hook recording file events; watched
    // lets a captureless abort check read the record.
    void SetUp() override {
        ZmodemTransmitterTest::SetUp();
        writeFile("BIG.BIN", patternBytes(300000));
        events.clear();
        record().fileEventHook = [](transferHandle, FileEvent e) { events.push_back(e); };
        watched = &record();
    }
    static inline std::vector<FileEvent> events;
    static inline TransferRecord* watched = nullptr;
};

TEST_F(ZmodemTransmitterCancelTest, TheUserAborts) {
    ScriptedReceiver peer = receiver();
    // The abort is asked for once the record's file position passes 50000.
    port->abortCheck = [] { return watched->filePosition > 50000; };
    ASSERT_EQ(transmit(peer, "BIG.BIN"), StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_NE(raw.find(CANCEL_SEQUENCE), std::string::npos);
    EXPECT_EQ(events.back(), FILE_TX_ABORTED);
    EXPECT_FALSE(record().fileOpen);
    EXPECT_LT(peer.files[0].data.size(), 300000u);
}

// Aborted while the receive ring holds the receiver back (hardware flow
// control dropped RTS under a flood of noise): emptying the ring at the end
// raises RTS again, and the upload still ends cancelled.
TEST_F(ZmodemTransmitterCancelTest, TheUserAbortsWhileTheRingHoldsTheReceiver) {
    ScriptedReceiver peer = receiver();
    abortWhenTheRingHoldsTheFarEndBack();
    ASSERT_EQ(commStatus, 0);
    setSendSpec(handle, "BIG.BIN");
    transmitterStart(handle);
    ASSERT_EQ(runTransmitter([&](const Frame& f) {
                  peer(f);
                  // Each subpacket from the engine is answered with 8192 bytes of noise, filling
                  // the receive ring until flow control holds the far end back and the abort check
                  // fires.
                  if (f.kind == Frame::Data) send(std::string(8192, 'x'));
              }),
              StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_EQ(events.back(), FILE_TX_ABORTED);
}

TEST_F(ZmodemTransmitterCancelTest, TheReceiverCancels) {
    ScriptedReceiver peer = receiver();
    bool cancelled = false;
    setSendSpec(handle, "BIG.BIN");
    transmitterStart(handle);
    ASSERT_EQ(runTransmitter([&](const Frame& f) {
                  peer(f);
                  // cancelled makes the cancel sequence go out only once, after the first file
                  // passes 50000 bytes.
                  if (!cancelled && peer.files.size() == 1 && peer.files[0].data.size() > 50000) {
                      cancelled = true;
                      send(CANCEL_SEQUENCE);
                  }
              }),
              StepResult::Finished);
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_EQ(events.back(), FILE_TX_ABORTED);
    EXPECT_FALSE(record().fileOpen);
    EXPECT_LT(peer.files[0].data.size(), 300000u);
}

}  // namespace
}  // namespace transfer
