// A real OpenSSH server for the tests of the modem's ssh: calls: /usr/sbin/sshd
// on a loopback port of its own, with everything in a temporary folder: its
// host key, the authorized_keys file holding the test's client key, its
// configuration and log. It lets in the user the tests run as (root
// included), by key only. The client side gets a configuration file of its
// own (for TLYT_SSH_CONFIG, ssh -F) naming that key, a known_hosts file in
// the same folder and no agent, so that the user's ~/.ssh is never read or
// written.
#pragma once
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

class SshServer {
public:
    static constexpr const char* SSHD = "/usr/sbin/sshd";
    static constexpr const char* KEYGEN = "ssh-keygen";
    // The passphrase of the client's key: ssh asks for it on the call.
    static constexpr const char* PASSPHRASE = "tally-pass-42";

    // Sets everything up and starts the server; ok() says whether it is
    // listening, error() why not.
    SshServer() { error_ = start(); }
    ~SshServer() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    // The user the tests run as: the one the server lets in.
    const std::string& user() const { return user_; }
    // The client configuration file (ssh -F), and the files it names.
    std::string clientConfig() const { return dir_ + "/ssh_config"; }
    std::string knownHosts() const { return dir_ + "/known_hosts"; }
    std::string folder() const { return dir_; }
    // "ssh:USER@127.0.0.1:PORT" for `user` (the test's user when empty).
    std::string address(const std::string& user = "") const {
        return "ssh:" + (user.empty() ? user_ : user) + "@127.0.0.1:" + std::to_string(port_);
    }
    // Puts the server's key into known_hosts, so that ssh asks no question.
    void trustHostKey() const {
        std::ofstream(knownHosts(), std::ios::app)
            << "[127.0.0.1]:" << port_ << " " << readAll(dir_ + "/host_key.pub");
    }
    // What the server logged so far (for failure messages).
    std::string log() const { return readAll(dir_ + "/sshd.log"); }

private:
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs a program to its end with standard output and error in `log`;
    // true when it exits with 0.
    static bool runToEnd(const std::vector<std::string>& words, const std::string& log) {
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int status = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A port on 127.0.0.1 that was free a moment ago.
    static uint16_t freePort() {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        uint16_t port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        close(s);
        return port;
    }

    // True once the server greets a caller with its SSH banner.
    bool answers() const {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        bool up = false;
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd fd{s, POLLIN, 0};
            char banner[8] = {};
            up = poll(&fd, 1, 2000) == 1 && recv(s, banner, 4, 0) == 4 && std::string(banner) == "SSH-";
        }
        close(s);
        return up;
    }

    std::string start() {
        if (access(SSHD, X_OK) != 0) {
            return std::string(SSHD) + " is missing: install openssh-server (scripts/install-deps.sh test)";
        }
        const passwd* me = getpwuid(getuid());
        if (me == nullptr) return "the test's user has no name";
        user_ = me->pw_name;
        char templ[] = "/tmp/tlyt-sshd-XXXXXX";
        if (mkdtemp(templ) == nullptr) return "cannot make a temporary folder";
        dir_ = templ;
        const std::string setupLog = dir_ + "/setup.log";
        if (!runToEnd({KEYGEN, "-q", "-t", "ed25519", "-N", "", "-C", "tallyterm test host", "-f", dir_ + "/host_key"},
                      setupLog) ||
            !runToEnd({KEYGEN, "-q", "-t", "ed25519", "-N", PASSPHRASE, "-C", "tallyterm test client", "-f",
                       dir_ + "/id_ed25519"},
                      setupLog)) {
            return "ssh-keygen failed: " + readAll(setupLog);
        }
        std::ofstream(dir_ + "/authorized_keys") << readAll(dir_ + "/id_ed25519.pub");
        chmod((dir_ + "/authorized_keys").c_str(), 0600);
        // Run as root, sshd separates privileges and needs its empty folder.
        if (getuid() == 0) mkdir("/run/sshd", 0755);
        port_ = freePort();
        if (port_ == 0) return "no free loopback port";
        std::ofstream(dir_ + "/sshd_config") << "ListenAddress 127.0.0.1\n"
                                             << "Port " << port_ << "\n"
                                             << "HostKey " << dir_ << "/host_key\n"
                                             << "AuthorizedKeysFile " << dir_ << "/authorized_keys\n"
                                             << "PidFile " << dir_ << "/sshd.pid\n"
                                             << "UsePAM no\n"
                                             << "StrictModes no\n"
                                             << "PubkeyAuthentication yes\n"
                                             << "PasswordAuthentication no\n"
                                             << "KbdInteractiveAuthentication no\n"
                                             << "PermitRootLogin prohibit-password\n"
                                             << "AllowUsers " << user_ << "\n"
                                             << "X11Forwarding no\n"
                                             << "AllowTcpForwarding no\n"
                                             << "PrintMotd no\n"
                                             << "PrintLastLog no\n"
                                             << "LogLevel VERBOSE\n";
        std::ofstream(clientConfig()) << "Host *\n"
                                      << "  IdentityFile " << dir_ << "/id_ed25519\n"
                                      << "  IdentitiesOnly yes\n"
                                      << "  IdentityAgent none\n"
                                      << "  AddKeysToAgent no\n"
                                      << "  UserKnownHostsFile " << knownHosts() << "\n"
                                      << "  GlobalKnownHostsFile /dev/null\n"
                                      << "  StrictHostKeyChecking ask\n"
                                      << "  UpdateHostKeys no\n"
                                      << "  PasswordAuthentication no\n"
                                      << "  KbdInteractiveAuthentication no\n";
        const std::string config = dir_ + "/sshd_config";
        const std::string logFile = dir_ + "/sshd.log";
        const char* argv[] = {SSHD, "-D", "-e", "-f", config.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);  // its own group, ended as a whole
        // sshd wants to be started by its full path.
        if (posix_spawn(&pid_, SSHD, &actions, &attributes, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ <= 0) return std::string("cannot start ") + SSHD;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (answers()) return {};
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return "sshd ended at once: " + log();
            }
            usleep(50000);
        }
        return "sshd does not answer on port " + std::to_string(port_) + ": " + log();
    }

    std::string dir_;
    std::string user_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

// The processes whose parent is `parent`, as "PID STATE NAME" lines (a
// zombie's state is Z), read from /proc.
inline std::vector<std::string> childProcesses(pid_t parent) {
    std::vector<std::string> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = "/proc/" + std::string(entry->d_name) + "/stat";
        std::ifstream in(stat);
        std::string line;
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        const size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            children.push_back(line.substr(0, open - 1) + " " + state + " " + line.substr(open + 1, close - open - 1));
        }
    }
    closedir(proc);
    return children;
}

}  // namespace testsupport
