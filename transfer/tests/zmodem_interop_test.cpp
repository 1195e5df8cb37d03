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

class InteropTest : public ::testing::Test {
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

    // Puts `farEnd` behind COM1 and opens the line and a transfer on it, as
    // the program does.
    void connect(std::unique_ptr<pc::SerialLink> farEnd) {
        ASSERT_NE(farEnd, nullptr);
        pc::installUart(0x3F8, 4, pc::UartModel::U16550A, std::move(farEnd));
        comms::lineAbortCheck = abortCheck;
        ASSERT_TRUE(comms::startCommunications());
        transferStartup();
        line = comms::openLine(0, 115200);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(line->port, nullptr);
        link = openTransferLink(line);
        ASSERT_NE(link->transfer, nullptr);
        handle = link->transfer;
    }

    // lrzsz in the remote directory on a socket pair.
    void connectSocket(const std::vector<std::string>& argv, size_t corruptEvery = 0) {
        std::unique_ptr<pc::SerialLink> far = interop::startOnSocket(argv, remote, peer);
        if (corruptEvery) far = std::make_unique<interop::CorruptingLink>(std::move(far), corruptEvery);
        connect(std::move(far));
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
    void upload(const std::string& spec) { sendFiles(link, spec.c_str()); }

    TransferRecord& record() { return recordOf(handle); }

    static bool abortCheck() { return abortNow != nullptr && abortNow(); }
    static inline bool (*abortNow)() = nullptr;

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

const Case CASES[] = {
    {"empty", {0}},
    {"one_mebibyte", {1 << 20}},
    {"batch_of_20", BATCH},
    {"sixteen_mebibytes", {16 << 20}},
};

class DownloadTest : public InteropTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DownloadTest, FromSzOverASocketPair) {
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

TEST_P(DownloadTest, ToRzOverASocketPair) {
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

INSTANTIATE_TEST_SUITE_P(Files, DownloadTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace transfer
