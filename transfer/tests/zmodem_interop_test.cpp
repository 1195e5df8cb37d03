// The engine against Debian's lrzsz (sz and rz) through real links: a socket
// pair, the program's exec: link on a pty, and a link that damages bytes.
// Contents must arrive byte-exact, with the sender's dates.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "host/machine_setup.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "transfer/tests/interop_peers.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_receiver.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using comms::commStatus;

// Dates the tests give their files: even seconds, which a DOS stamp keeps.
constexpr time_t FILE_TIME = 1797078896;

std::string pattern(size_t count, uint32_t seed) {
    std::string s(count, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = char(x >> 56);
    }
    return s;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void makeFile(const fs::path& path, const std::string& data, time_t when = FILE_TIME) {
    std::ofstream(path, std::ios::binary) << data;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

time_t mtimeOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

class ZmodemInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local time is the time of the DOS stamps; the tests compare
        // stamps with lrzsz's seconds since 1970.
        setenv("TZ", "UTC", 1);
        tzset();
        pc::resetMachine();
        comms::resetCommunications();
        char localTemplate[] = "/tmp/tlyt-interop-local-XXXXXX";
        char remoteTemplate[] = "/tmp/tlyt-interop-remote-XXXXXX";
        ASSERT_NE(mkdtemp(localTemplate), nullptr);
        ASSERT_NE(mkdtemp(remoteTemplate), nullptr);
        local = localTemplate;
        remote = remoteTemplate;
        oldDir = fs::current_path();
        fs::current_path(local);
    }

    void TearDown() override {
        if (link != nullptr) {
            closeTransferLink(link);
            delete link;
        }
        if (line != nullptr) {
            comms::closeLine(line);
            delete line;
        }
        comms::resetCommunications();
        pc::resetMachine();
        if (peer > 0) interop::waitExit(peer, 0);
        fs::current_path(oldDir);
        fs::remove_all(local);
        fs::remove_all(remote);
    }

    // Puts `farEnd` behind COM1's UART (a `model`) and opens the line and a
    // transfer on it, as the program does for a download (large buffers: an
    // upload sends the same blocks either way); a paced UART's line runs at
    // `baud`.
    void connect(std::unique_ptr<pc::SerialLink> farEnd, bool paced = false, uint32_t baud = 115200) {
        ASSERT_NE(farEnd, nullptr);
        pc::installUart(0x3F8, 4, model, std::move(farEnd))->setPaced(paced);
        comms::lineAbortCheck = abortCheck;
        ASSERT_TRUE(comms::startCommunications());
        transferStartup();
        line = comms::openLine(0, baud);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(line->port, nullptr);
        link = openTransferLink(line, XFER_LARGE_BUFFERS);
        ASSERT_NE(link->transfer, nullptr);
        handle = link->transfer;
    }

    // lrzsz in the remote directory on a socket pair.
    // `lineBytes`, when given, bounds what the line holds each way.
    void connectSocket(const std::vector<std::string>& argv, size_t corruptEvery = 0, int lineBytes = 0) {
        std::unique_ptr<pc::SerialLink> far = interop::startOnSocket(argv, remote, peer, lineBytes);
        if (corruptEvery) far = std::make_unique<interop::CorruptingLink>(std::move(far), corruptEvery);
        connect(std::move(far));
    }
    // The same through a paced UART at `baud`.
    void connectPacedSocket(const std::vector<std::string>& argv, uint32_t baud) {
        connect(interop::startOnSocket(argv, remote, peer), true, baud);
    }

    // lrzsz through the program's exec: link.
    void connectExec(const std::string& command) {
        std::string error;
        auto far = host::makeLink("exec:cd " + remote.string() + " && exec " + command, error);
        ASSERT_NE(far, nullptr) << error;
        connect(std::move(far));
    }

    void receive() { receiveFiles(handle); }
    // The exit status of lrzsz, the machine running meanwhile so that what
    // is still queued for it (the final "OO") goes out.
    int peerExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (interop::hasExited(peer, status)) {
                peer = -1;
                return status;
            }
            pc::idleWait(1000);
        }
        status = interop::waitExit(peer, 0);
        peer = -1;
        return status;
    }
    void upload(const std::string& files) { sendFiles(link, files.c_str()); }

    TransferRecord& record() { return recordOf(handle); }

    static bool abortCheck() { return abortNow != nullptr && abortNow(); }
    static inline bool (*abortNow)() = nullptr;

    pc::UartModel model = pc::UartModel::U16550A;
    fs::path local, remote, oldDir;
    pid_t peer = -1;
    comms::SerialLine* line = nullptr;
    TransferLink* link = nullptr;
    transferHandle handle = nullptr;
};

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Files of the sizes the tests send: named as 8.3 names in lower case.
std::map<std::string, std::string> makeFiles(const fs::path& dir, const std::vector<size_t>& sizes) {
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        files[name] = pattern(sizes[i], uint32_t(i + 1));
        makeFile(dir / name, files[name]);
    }
    return files;
}

const std::vector<size_t> BATCH = {0,     1,     127,   1024,   1025,   4096, 8191, 8192, 8193,   20000,
                                   65535, 65536, 99999, 123456, 262144, 3,    777,  5000, 300001, 40960};

struct Case {
    const char* name;
    std::vector<size_t> sizes;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case CASES[] = {
    {"empty", {0}},
    {"one_mebibyte", {1 << 20}},
    {"batch_of_20", BATCH},
    {"sixteen_mebibytes", {16 << 20}},
};

class ZmodemFilesTest : public ZmodemInteropTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ZmodemFilesTest, DownloadFromSzOverASocketPair) {
    const auto files = makeFiles(remote, GetParam().sizes);
    std::vector<std::string> argv = {"sz", "-q", "-b"};
    for (const auto& [name, data] : files) argv.push_back(name);
    connectSocket(argv);
    const auto start = std::chrono::steady_clock::now();
    receive();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    size_t total = 0;
    for (const auto& [name, data] : files) {
        const fs::path got = local / upper(name);
        ASSERT_TRUE(fs::exists(got)) << name;
        EXPECT_TRUE(contentOf(got) == data) << name;
        EXPECT_EQ(mtimeOf(got), FILE_TIME) << name;
        total += data.size();
    }
    std::printf("[ figures  ] sz -> receiver: %zu bytes in %.2f s\n", total, seconds);
}

TEST_P(ZmodemFilesTest, UploadToRzOverASocketPair) {
    const auto files = makeFiles(local, GetParam().sizes);
    connectSocket({"rz", "-q", "-b"});
    const auto start = std::chrono::steady_clock::now();
    upload("*.BIN");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    size_t total = 0;
    for (const auto& [name, data] : files) {
        const fs::path got = remote / name;
        ASSERT_TRUE(fs::exists(got)) << name;
        EXPECT_TRUE(contentOf(got) == data) << name;
        EXPECT_EQ(mtimeOf(got), FILE_TIME) << name;
        total += data.size();
    }
    std::printf("[ figures  ] transmitter -> rz: %zu bytes in %.2f s\n", total, seconds);
}

INSTANTIATE_TEST_SUITE_P(Files, ZmodemFilesTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// Every UART the program knows carries a batch both ways, and a download
// through a damaged link: with the 16550A's FIFOs (sixteen characters per
// interrupt each way) and without them (one per interrupt).
struct ModelCase {
    const char* name;
    pc::UartModel model;
};
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class ZmodemUartModelTest : public ZmodemInteropTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void SetUp() override {
        ZmodemInteropTest::SetUp();
        model = GetParam().model;
    }
};

const std::vector<size_t> MODEL_BATCH = {0, 1025, 65536, 300001};

TEST_P(ZmodemUartModelTest, DownloadFromSz) {
    const auto files = makeFiles(remote, MODEL_BATCH);
    std::vector<std::string> argv = {"sz", "-q", "-b"};
    for (const auto& [name, data] : files) argv.push_back(name);
    connectSocket(argv);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(local / upper(name)) == data) << name;
}

TEST_P(ZmodemUartModelTest, UploadToRz) {
    const auto files = makeFiles(local, MODEL_BATCH);
    connectSocket({"rz", "-q", "-b"});
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(remote / name) == data) << name;
}

TEST_P(ZmodemUartModelTest, DownloadThroughADamagedLink) {
    const auto files = makeFiles(remote, {200000});
    connectSocket({"sz", "-q", "-b", "f0.bin"}, 20 * 1024);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(30), 0);
    EXPECT_TRUE(contentOf(local / "F0.BIN") == files.at("f0.bin"));
    EXPECT_GT(record().errorCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, ZmodemUartModelTest,
                         ::testing::Values(ModelCase{"U16550A", pc::UartModel::U16550A},
                                           ModelCase{"U16550", pc::UartModel::U16550},
                                           ModelCase{"U16450", pc::UartModel::U16450},
                                           ModelCase{"U8250", pc::UartModel::U8250}),
                         [](const ::testing::TestParamInfo<ModelCase>& param) { return param.param.name; });

// Files keep their own times both ways whatever the user's time zone: west
// of UTC with daylight saving (a summer and a winter date), and east of it
// by a half hour.
constexpr time_t SUMMER_TIME = 1782907200;  // 2026-07-01 12:00:00 UTC
class ZmodemTimeZoneTest : public ZmodemInteropTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ZmodemInteropTest::SetUp();
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void makeSummerAndWinter(const fs::path& dir) {
        makeFile(dir / "summer.bin", pattern(5000, 1), SUMMER_TIME);
        makeFile(dir / "winter.bin", pattern(6000, 2), FILE_TIME);
    }
};

TEST_P(ZmodemTimeZoneTest, ADownloadKeepsTheSendersTimes) {
    makeSummerAndWinter(remote);
    connectSocket({"sz", "-q", "-b", "summer.bin", "winter.bin"});
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    EXPECT_EQ(mtimeOf(local / "SUMMER.BIN"), SUMMER_TIME);
    EXPECT_EQ(mtimeOf(local / "WINTER.BIN"), FILE_TIME);
}

TEST_P(ZmodemTimeZoneTest, AnUploadGivesRzTheFilesOwnTimes) {
    makeSummerAndWinter(local);
    connectSocket({"rz", "-q", "-b"});
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    EXPECT_EQ(mtimeOf(remote / "summer.bin"), SUMMER_TIME);
    EXPECT_EQ(mtimeOf(remote / "winter.bin"), FILE_TIME);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZmodemTimeZoneTest,
                         ::testing::Values("EST5EDT,M3.2.0,M11.1.0", "IST-5:30"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return param.index == 0 ? std::string("west_with_daylight_saving")
                                                     : std::string("east_by_a_half_hour");
                         });

// A paced line (TLYT_UARTn=...,paced) at 38400 bps: a few KiB each way,
// byte-exact, at the line's pace (about a second each).
TEST_F(ZmodemInteropTest, DownloadFromSzOverAPacedLine) {
    const auto files = makeFiles(remote, {3000, 1500});
    connectPacedSocket({"sz", "-q", "-b", "f0.bin", "f1.bin"}, 38400);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(local / upper(name)) == data) << name;
}

TEST_F(ZmodemInteropTest, UploadToRzOverAPacedLine) {
    const auto files = makeFiles(local, {4500});
    connectPacedSocket({"rz", "-q", "-b"}, 38400);
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    EXPECT_TRUE(contentOf(remote / "f0.bin") == files.at("f0.bin"));
}

// Through the program's own exec: link: lrzsz on a pty.
TEST_F(ZmodemInteropTest, DownloadFromSzOnAPty) {
    const auto files = makeFiles(remote, {1 << 20});
    connectExec("sz -q -b f0.bin");
    // sz flushes its terminal as it exits, which on a pty often throws away
    // the final "OO": do not wait three times 20 seconds for it.
    handle->finTimeout = 18;
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(contentOf(local / "F0.BIN") == files.at("f0.bin"));
    EXPECT_EQ(mtimeOf(local / "F0.BIN"), FILE_TIME);
}

TEST_F(ZmodemInteropTest, UploadToRzOnAPty) {
    const auto files = makeFiles(local, {1 << 20, 5000});
    connectExec("rz -q -b");
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    // rz is done once it has both files and the final "OO".
    for (int i = 0; i < 5000 && !(fs::exists(remote / "f1.bin") && fs::file_size(remote / "f1.bin") == 5000); ++i) {
        pc::idleWait(1000);
    }
    for (const auto& [name, data] : files) {
        EXPECT_TRUE(contentOf(remote / name) == data) << name;
        EXPECT_EQ(mtimeOf(remote / name), FILE_TIME) << name;
    }
}

TEST_F(ZmodemInteropTest, ResumedDownloadAppendsToTheShorterLocalFile) {
    const std::string data = pattern(300000, 9);
    makeFile(remote / "part.bin", data);
    // The local part has the sender's date and a different content, so that
    // an append is told from a new transfer.
    const std::string part(123457, 'L');
    makeFile(local / "PART.BIN", part);
    connectSocket({"sz", "-q", "-b", "-r", "part.bin"});
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    EXPECT_TRUE(contentOf(local / "PART.BIN") == part + data.substr(part.size()));
    EXPECT_EQ(mtimeOf(local / "PART.BIN"), FILE_TIME);
}

TEST_F(ZmodemInteropTest, AFileWeRefuseIsSkippedAndTheBatchGoesOn) {
    makeFile(remote / "con", "a device name");
    makeFile(remote / "ok.txt", "wanted");
    static std::vector<FileEvent> events;
    events.clear();
    connectSocket({"sz", "-q", "-b", "con", "ok.txt"});
    record().fileEventHook = [](transferHandle, FileEvent e) { events.push_back(e); };
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    EXPECT_FALSE(fs::exists(local / "CON"));
    EXPECT_EQ(contentOf(local / "OK.TXT"), "wanted");
    EXPECT_EQ(std::count(events.begin(), events.end(), FILE_RX_REFUSED), 1);
}

class ZmodemInteropCancelTest : public ZmodemInteropTest {
protected:
    static bool pastTwoMebibytes() { return watched->filePosition > (2u << 20); }
    // Our abort ended the transfer with its file closed, and lrzsz exited
    // with failure within a few seconds.
    void expectCancelledAndPeerFailedAtOnce() {
        EXPECT_EQ(commStatus, ST_CANCEL);
        EXPECT_FALSE(record().fileOpen);
        // Ended by our cancel, not by its own timeouts (10 s and more), which
        // would leave it to be killed here (-2).
        const int status = peerExit(10);
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -2);
    }
    static inline TransferRecord* watched = nullptr;
    static inline pid_t victim = -1;
    // Once 2 MiB have moved, lrzsz is told to end (SIGTERM); the transfer
    // itself is never aborted from our side.
    void endPeerPastTwoMebibytes() {
        watched = &record();
        victim = peer;
        abortNow = [] {
            if (pastTwoMebibytes() && victim > 0) {
                kill(victim, SIGTERM);
                victim = -1;
            }
            return false;
        };
    }
};

TEST_F(ZmodemInteropCancelTest, OurAbortEndsSzAtOnceAndClosesThePartialFile) {
    makeFiles(remote, {8 << 20});
    connectSocket({"sz", "-q", "-b", "f0.bin"});
    watched = &record();
    abortNow = pastTwoMebibytes;
    receive();
    abortNow = nullptr;
    expectCancelledAndPeerFailedAtOnce();
    ASSERT_TRUE(fs::exists(local / "F0.BIN"));
    const std::string got = contentOf(local / "F0.BIN");
    EXPECT_GT(got.size(), 2u << 20);
    EXPECT_TRUE(got == pattern(8 << 20, 1).substr(0, got.size()));
}

TEST_F(ZmodemInteropCancelTest, OurAbortEndsRzAtOnce) {
    makeFiles(local, {8 << 20});
    connectSocket({"rz", "-q", "-b"});
    watched = &record();
    abortNow = pastTwoMebibytes;
    upload("F0.BIN");
    abortNow = nullptr;
    expectCancelledAndPeerFailedAtOnce();
}

// lrzsz sends its cancel sequence when it is told to end (sz ignores an
// interrupt while its input is not a terminal, so both get SIGTERM).
TEST_F(ZmodemInteropCancelTest, AnEndedSzEndsOurReceiverWithCancel) {
    makeFiles(remote, {8 << 20});
    connectSocket({"sz", "-q", "-b", "f0.bin"});
    endPeerPastTwoMebibytes();
    receive();
    abortNow = nullptr;
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_FALSE(record().fileOpen);
    EXPECT_NE(peerExit(10), 0);
}

TEST_F(ZmodemInteropCancelTest, AnEndedRzEndsOurTransmitterWithCancel) {
    makeFiles(local, {8 << 20});
    connectSocket({"rz", "-q", "-b"});
    endPeerPastTwoMebibytes();
    upload("F0.BIN");
    abortNow = nullptr;
    EXPECT_EQ(commStatus, ST_CANCEL);
    EXPECT_FALSE(record().fileOpen);
    EXPECT_NE(peerExit(10), 0);
}

// sz options that change the conversation: -e sends ZSINIT and escapes
// every control character, -w makes windows that the receiver acknowledges.
class ZmodemSzOptionsTest : public ZmodemInteropTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ZmodemSzOptionsTest, Download) {
    const auto files = makeFiles(remote, {300000, 1});
    std::vector<std::string> argv = {"sz", "-q", "-b"};
    argv.insert(argv.end(), GetParam().begin(), GetParam().end());
    argv.push_back("f0.bin");
    argv.push_back("f1.bin");
    static int reports;
    static bool first, last;
    reports = 0;
    first = last = false;
    transferProgressHook = [](transferHandle, bool isFirst, bool isLast) {
        ++reports;
        first |= isFirst;
        last |= isLast;
    };
    connectSocket(argv);
    transferProgressHook = nullptr;
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(10), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(local / upper(name)) == data) << name;
    EXPECT_GT(reports, 10);  // the display follows the subpackets
    EXPECT_TRUE(first);
    EXPECT_TRUE(last);
}

INSTANTIATE_TEST_SUITE_P(Options, ZmodemSzOptionsTest,
                         ::testing::Values(std::vector<std::string>{"-e"}, std::vector<std::string>{"-w", "4096"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& param) {
                             return param.param[0] == "-e" ? std::string("escape_controls") : std::string("windows");
                         });

// sz -8 sends 8 KiB subpackets: taken whole, clean and on a damaged line.
// The line holds 16 KiB each way, as a modem's buffers might: what is in
// flight when a byte is damaged is sent again.
struct LargeBlockCase {
    const char* name;
    size_t size;
    size_t corruptEvery;
};
void PrintTo(const LargeBlockCase& c, std::ostream* out) { *out << c.name; }
class ZmodemLargeBlockTest : public ZmodemInteropTest, public ::testing::WithParamInterface<LargeBlockCase> {};

TEST_P(ZmodemLargeBlockTest, DownloadFromSzWith8KiBBlocks) {
    const auto files = makeFiles(remote, {GetParam().size});
    connectSocket({"sz", "-q", "-b", "-8", "f0.bin"}, GetParam().corruptEvery, 16 << 10);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(30), 0);
    EXPECT_TRUE(contentOf(local / "F0.BIN") == files.at("f0.bin"));
    if (GetParam().corruptEvery == 0) {
        EXPECT_EQ(record().errorCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZmodemLargeBlockTest,
                         ::testing::Values(LargeBlockCase{"empty", 0, 0}, LargeBlockCase{"one_mebibyte", 1 << 20, 0},
                                           LargeBlockCase{"sixteen_mebibytes", 16 << 20, 0},
                                           LargeBlockCase{"empty_damaged", 0, 20 * 1024},
                                           LargeBlockCase{"one_mebibyte_damaged", 1 << 20, 20 * 1024},
                                           LargeBlockCase{"sixteen_mebibytes_damaged", 16 << 20, 20 * 1024}),
                         [](const ::testing::TestParamInfo<LargeBlockCase>& param) { return param.param.name; });

// One byte in every 20 KB damaged, both ways: every transfer still ends
// byte-exact, through requests to send again.
class ZmodemDamagedLinkTest : public ZmodemInteropTest {
protected:
    static constexpr size_t INTERVAL = 20 * 1024;
    void SetUp() override {
        ZmodemInteropTest::SetUp();
        interop::CorruptingLink::damagedIn = interop::CorruptingLink::damagedOut = 0;
    }
};

TEST_F(ZmodemDamagedLinkTest, Download) {
    const auto files = makeFiles(remote, {512 << 10, 70000});
    connectSocket({"sz", "-q", "-b", "f0.bin", "f1.bin"}, INTERVAL);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(30), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(local / upper(name)) == data) << name;
    EXPECT_GT(interop::CorruptingLink::damagedIn, 20u);
    EXPECT_GT(record().errorCount, 0);
    std::printf("[ figures  ] damaged %llu bytes in, %llu out; %u corrections\n",
                (unsigned long long)interop::CorruptingLink::damagedIn,
                (unsigned long long)interop::CorruptingLink::damagedOut, record().errorCount);
}

// Data full of what looks like the start of a binary header once the top
// bit is stripped (2a 98 43): after a damaged byte the hunt meets such fakes,
// which fail their CRC, and goes on.
TEST_F(ZmodemDamagedLinkTest, DownloadOfDataThatLooksLikeHeaders) {
    std::string data = pattern(256 << 10, 5);
    for (size_t at = 1016; at + 8 <= data.size(); at += 1024) data.replace(at, 8, std::string("\x2a\x98\x43\0\0\0\0\0", 8));
    makeFile(remote / "fake.bin", data);
    connectSocket({"sz", "-q", "-b", "fake.bin"}, INTERVAL);
    receive();
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(30), 0);
    EXPECT_TRUE(contentOf(local / "FAKE.BIN") == data);
    EXPECT_GT(record().errorCount, 0);
}

TEST_F(ZmodemDamagedLinkTest, Upload) {
    const auto files = makeFiles(local, {1 << 20, 70000});
    connectSocket({"rz", "-q", "-b"}, INTERVAL);
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    EXPECT_EQ(peerExit(30), 0);
    for (const auto& [name, data] : files) EXPECT_TRUE(contentOf(remote / name) == data) << name;
    EXPECT_GT(interop::CorruptingLink::damagedOut, 40u);
    EXPECT_GT(record().errorCount, 0);
    std::printf("[ figures  ] damaged %llu bytes in, %llu out; %u corrections\n",
                (unsigned long long)interop::CorruptingLink::damagedIn,
                (unsigned long long)interop::CorruptingLink::damagedOut, record().errorCount);
}

// rz on a pty asks again for a damaged spot in bursts of requests for the
// same place: the upload starts that place's frame once, so rz is never
// shown a header where it waits for data.
TEST_F(ZmodemDamagedLinkTest, UploadThroughAPty) {
    const auto files = makeFiles(local, {4 << 20});
    std::string error;
    auto far = host::makeLink("exec:cd " + remote.string() + " && exec rz -q -b", error);
    ASSERT_NE(far, nullptr) << error;
    connect(std::make_unique<interop::CorruptingLink>(std::move(far), INTERVAL));
    upload("*.BIN");
    EXPECT_EQ(commStatus, 0);
    EXPECT_TRUE(contentOf(remote / "f0.bin") == files.at("f0.bin"));
    EXPECT_GT(interop::CorruptingLink::damagedOut, 150u);
}

}  // namespace
}  // namespace transfer
