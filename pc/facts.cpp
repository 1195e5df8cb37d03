// Facts the BIOS and DOS report about the machine, and the DOS command
// interpreter.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/machine.h"

namespace pc {

namespace {

MachineType machineType = MachineType::AT;

// INT 15h C0h tables: length 8, model, submodel, BIOS revision, feature bytes.
// Feature byte 1: 80h DMA channel 3 used by the disk BIOS, 40h second 8259,
// 20h real-time clock, 10h keyboard intercept, 04h extended BIOS data area,
// 02h Micro Channel.
constexpr uint8_t AT_TABLE[10] = {8, 0, 0xFC, 0x01, 0x00, 0x70, 0, 0, 0, 0};
constexpr uint8_t PS2_MODEL_50_TABLE[10] = {8, 0, 0xFC, 0x04, 0x00, 0xF6, 0, 0, 0, 0};

// Runs the program on the terminal as it is, as the C library's command
// execution would: the machine ignores Ctrl-C and Ctrl-\ while it waits.
class DirectInterpreter : public CommandInterpreter {
public:
    int run(const std::string& program) override {
        // A pipe that closes on a successful exec tells a failed start from
        // a program that ran and failed.
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return -1;
        struct sigaction ignore {}, oldInt{}, oldQuit{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInt);
        sigaction(SIGQUIT, &ignore, &oldQuit);
        const pid_t child = fork();
        if (child == 0) {
            sigaction(SIGINT, &oldInt, nullptr);
            sigaction(SIGQUIT, &oldQuit, nullptr);
            close(report[0]);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        close(report[1]);
        int status = -1;
        if (child > 0) {
            int error = 0;
            ssize_t got;
            do {
                got = read(report[0], &error, sizeof error);
            } while (got < 0 && errno == EINTR);
            int waited;
            do {
                waited = waitpid(child, &status, 0);
            } while (waited < 0 && errno == EINTR);
            if (got > 0 || waited < 0)
                status = -1;
            else
                status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        close(report[0]);
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        return status;
    }
};

DirectInterpreter directInterpreter;
CommandInterpreter* interpreter = &directInterpreter;

}  // namespace

void setMachineType(MachineType type) { machineType = type; }

uint8_t biosModelByte() { return 0xFC; }

bool systemConfiguration(uint8_t table[10]) {
    machinePoint(Activity::Work);
    const uint8_t* source = machineType == MachineType::PS2_MODEL_50 ? PS2_MODEL_50_TABLE : AT_TABLE;
    for (int i = 0; i < 10; ++i) table[i] = source[i];
    return true;
}

uint32_t freeMemory() { return 589824; }

std::string environment(const char* name) {
    if (const char* value = std::getenv(name)) return value;
    if (std::string(name) == "COMSPEC") {
        const char* shell = std::getenv("SHELL");
        return shell && *shell ? shell : "/bin/sh";
    }
    return "";
}

void setCommandInterpreter(CommandInterpreter* commandInterpreter) {
    interpreter = commandInterpreter ? commandInterpreter : &directInterpreter;
}

int runCommandInterpreter() {
    machinePoint(Activity::Work);
    const std::string program = environment("COMSPEC");
    if (program.empty()) return -1;
    return interpreter->run(program);
}

}  // namespace pc
