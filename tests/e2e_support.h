// Running the built program in a private tmux server at 80x25 in a fresh
// directory, reading its screen (characters and colours) back, and a host
// on the loopback interface for the built-in modem to call.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace e2e {

inline std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

using Clock = std::chrono::steady_clock;

// Polls until `done` or the time is up.
// A dialing-directory entry as TLYT.TXT holds it: the number ending in
// column 49.
inline std::string directoryEntry(const std::string& name, const std::string& number) {
    std::string text = name;
    text.resize(49 - number.size(), ' ');
    text += " " + number;
    text.resize(59, ' ');
    return text;
}

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The colours (24-bit, as "r;g;b") in force at the first cell of `text` in a
// screen captured with escape sequences; empty when the text is not there.
struct CellColours {
    std::string foreground, background;
};
inline CellColours coloursAt(const std::string& escaped, const std::string& text) {
    const size_t at = escaped.find(text);
    if (at == std::string::npos) return {};
    CellColours colours{"default", "default"};
    for (size_t i = escaped.find("\x1b["); i < at; i = escaped.find("\x1b[", i + 1)) {
        const size_t end = escaped.find('m', i);
        if (end == std::string::npos || end > at) break;
        std::vector<std::string> parts;
        std::stringstream params(escaped.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(params, p, ';');) parts.push_back(p);
        if (parts.empty()) parts.push_back("0");
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k] == "0") colours = {"default", "default"};
            else if (parts[k] == "39") colours.foreground = "default";
            else if (parts[k] == "49") colours.background = "default";
            else if ((parts[k] == "38" || parts[k] == "48") && k + 4 < parts.size() && parts[k + 1] == "2") {
                (parts[k] == "38" ? colours.foreground : colours.background) =
                    parts[k + 2] + ";" + parts[k + 3] + ";" + parts[k + 4];
                k += 4;
            }
        }
    }
    return colours;
}

// A listening socket on 127.0.0.1 at a port the system picks; -1 (and a
// test failure) when none can be had.
inline int listenOnLoopback(uint16_t& port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot listen on the loopback interface";
        close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// A host on 127.0.0.1 that takes one call: it sends its greeting, keeps what
// the caller sends, and hangs up when told to or after `hangUpAfter`.
class TestHost {
public:
    explicit TestHost(std::string greeting, std::chrono::milliseconds hangUpAfter = std::chrono::minutes(5))
        : greeting_(std::move(greeting)), hangUpAfter_(hangUpAfter) {
        listener_ = listenOnLoopback(port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~TestHost() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    uint16_t port() const { return port_; }
    bool called() const { return called_; }
    bool hungUp() const { return hungUp_; }
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    void hangUp() { stop_ = true; }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, 50) == 0) {
        }
        if (stop_) return;
        const int call = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (call < 0) return;
        called_ = true;
        const auto end = Clock::now() + hangUpAfter_;
        if (send(call, greeting_.data(), greeting_.size(), MSG_NOSIGNAL) < 0) stop_ = true;
        pollfd incoming{call, POLLIN, 0};
        while (!stop_ && Clock::now() < end) {
            if (poll(&incoming, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t n = recv(call, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, static_cast<size_t>(n));
        }
        close(call);
        hungUp_ = true;
    }

    std::string greeting_;
    std::chrono::milliseconds hangUpAfter_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> called_{false};
    std::atomic<bool> hungUp_{false};
    std::mutex mutex_;
    std::string received_;
};

// The program in its own directory and tmux server.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        char templ[] = "/tmp/tlyt-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        tmux_ = "tmux -S " + dir_ + "/tmux.sock -f /dev/null ";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        run(tmux_ + "kill-server 2>/dev/null");
        if (!readFile(dir_ + "/pid").empty()) kill(std::stoi(readFile(dir_ + "/pid")), SIGKILL);
        run("rm -rf '" + dir_ + "'");
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void withManual() { writeFile(path("TLYT.DOC"), readFile(TLYT_MANUAL)); }
    // Settings that open COM1 at the speed without a modem search.
    void withSettings(const std::string& speed = "38400") {
        writeFile(path("TLYT.TXT"), speed + "\r\n1\r\nATDT\r\n\r\n");
    }

    // Starts the program with the argument in a shell that notes the
    // terminal settings before and after, its process id and exit status.
    void start(const std::string& argument = "") {
        for (const char* f : {"status", "after", "pid"}) unlink(path(f).c_str());
        std::ofstream script(path("run.sh"));
        script << "cd '" << (folder_.empty() ? dir_ : folder_) << "'\n"
               << "stty -g > '" << path("before") << "'\n"
               << "echo BEFORE-MARK\n"
               << setup_ << program_ << " " << argument << " </dev/tty &\n"
               << "echo $! > '" << path("pid") << "'\n"
               << "wait $!\n"
               << "echo $? > '" << path("status") << "'\n"
               << "stty -g > '" << path("after") << "'\n"
               << "echo AFTER-MARK\n"
               << "exec sleep 600\n";
        script.close();
        if (run(tmux_ + "has-session 2>/dev/null && echo yes").empty()) {
            run(tmux_ + "new-session -d -x 80 -y 25 -e TERM=tmux-256color -e COLORTERM=truecolor -e LANG=C.UTF-8 " +
                "-e TLYT_SPEAKER=none 'sh " + path("run.sh") + "' \\; set -g status off");
        } else {
            run(tmux_ + "respawn-pane -k 'sh " + path("run.sh") + "'");
        }
        ASSERT_TRUE(waitFor([&] { return !readFile(path("pid")).empty(); }));
        pid_ = std::stoi(readFile(path("pid")));
    }

    std::string screen(bool escapes = false) {
        return run(tmux_ + "capture-pane -p" + (escapes ? " -e" : "") + " 2>/dev/null");
    }
    std::string display(const std::string& format) { return run(tmux_ + "display -p '" + format + "'"); }
    void keys(const std::string& keys) { run(tmux_ + "send-keys " + keys); }
    void type(const std::string& text) { run(tmux_ + "send-keys -l '" + text + "'"); }
    bool waitForScreen(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return waitFor([&] { return screen().find(text) != std::string::npos; }, limit);
    }
    // The status line, once it has been drawn.
    bool waitForStatus(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return waitFor(
            [&] {
                const std::string s = screen();
                const size_t last = s.rfind('\n', s.size() - 2);
                return s.compare(last == std::string::npos ? 0 : last + 1, text.size(), text) == 0;
            },
            limit);
    }

    // The program has ended with `status` and the terminal is as it was.
    void expectEndedAndRestored(const std::string& status,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        ASSERT_TRUE(waitFor([&] { return !readFile(path("after")).empty(); }, limit)) << screen();
        EXPECT_EQ(readFile(path("status")), status + "\n");
        EXPECT_EQ(readFile(path("after")), readFile(path("before")));
        EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1\n");
        EXPECT_NE(screen().find("BEFORE-MARK"), std::string::npos) << screen();
    }

    std::string dir_;
    std::string tmux_;
    std::string setup_;   // shell commands run just before the program (ulimit, exports)
    std::string program_ = TLYT_PROGRAM;  // the command start() runs
    std::string folder_;  // where it runs; the test's directory when empty
    pid_t pid_ = 0;
};

}  // namespace e2e
