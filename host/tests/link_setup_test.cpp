// setUpMachine: the COM ports the environment asks for, at the addresses and
// interrupt lines the program will look for, with bad values reported.
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/machine_setup.h"
#include "pc/machine.h"

namespace {

// The eight variables setUpMachine reads; SetUp clears them so the caller's environment cannot
// change the results, and TearDown restores them.
const char* const VARIABLES[] = {"TLYT_COM1", "TLYT_COM2", "TLYT_COM3", "TLYT_COM4",
                                 "TLYT_UART1", "TLYT_UART2", "TLYT_UART3", "TLYT_UART4"};

// Each test runs with a fresh temporary directory as its working directory, where the tests create
// the marker files that setUpMachine takes into account.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : VARIABLES) {
            const char* value = std::getenv(name);
            // An unset variable is saved as an empty string and so is restored as unset; a set but
            // empty one is restored the same way, which setUpMachine treats alike.
            saved_.emplace_back(name, value ? value : "");
            unsetenv(name);
        }
        char dir[] = "/tmp/tlyt-setup-XXXXXX";
        dir_ = mkdtemp(dir);
        char here[4096];
        home_ = getcwd(here, sizeof here);
        // Marker files are created in dir_, and setUpMachine must find them there, so the test
        // runs with dir_ as its working directory.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        pc::resetMachine();
    }
    void TearDown() override {
        // Links and UARTs are torn down before the reset, and before the directory that may hold a
        // pty's symbolic link is deleted.
        host::tearDownMachine();
        pc::resetMachine();
        for (const auto& [name, value] : saved_) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        EXPECT_EQ(chdir(home_.c_str()), 0);
        std::string command = "rm -rf " + dir_;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Creates an empty file of that name in dir_; without O_TRUNC an existing file keeps its
    // contents.
    void touch(const std::string& name) { close(open((dir_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644)); }

    std::vector<std::pair<std::string, std::string>> saved_;
    std::string dir_, home_;
};

TEST_F(SetupTest, Com3AndCom4GoWhereTheProgramLooks) {
    // On an AT, COM3 is at 0x3E8 on IRQ 4 and COM4 at 0x2E8 on IRQ 3; a PS/2 Model 50 puts them at
    // 0x3220 and 0x3228, both on IRQ 3. A COMnIRQm.TXT marker, in either letter case, moves port n
    // to IRQ m.
    const struct {
        pc::MachineType machine;
        std::vector<std::string> markers;
        uint16_t com3Base;
        int com3Irq;
        uint16_t com4Base;
        int com4Irq;
    } cases[] = {
        {pc::MachineType::AT, {}, 0x3E8, 4, 0x2E8, 3},
        {pc::MachineType::PS2_MODEL_50, {}, 0x3220, 3, 0x3228, 3},
        {pc::MachineType::AT, {"COM3IRQ5.TXT"}, 0x3E8, 5, 0x2E8, 3},
        {pc::MachineType::AT, {"COM3IRQ2.TXT", "COM3IRQ5.TXT"}, 0x3E8, 5, 0x2E8, 3},  // the later one wins
        {pc::MachineType::AT, {"com4irq2.txt"}, 0x3E8, 4, 0x2E8, 2},
        // A marker makes the program use the standard addresses on a PS/2 too.
        {pc::MachineType::PS2_MODEL_50, {"COM4IRQ5.TXT"}, 0x3E8, 4, 0x2E8, 5},
    };
    // Both ports need a link, since a port without one gets no UART to look for.
    setenv("TLYT_COM3", "pty", 1);
    setenv("TLYT_COM4", "pty", 1);
    for (const auto& c : cases) {
        std::string what = std::to_string(c.markers.size()) + " markers, COM3 " + std::to_string(c.com3Base);
        for (const auto& m : c.markers) touch(m);
        // The machine type is set after the reset and before setup, because the addresses depend
        // on it.
        pc::resetMachine();
        pc::setMachineType(c.machine);
        // Captured only to keep each pty's announcement off the test output.
        testing::internal::CaptureStderr();
        host::setUpMachine();
        testing::internal::GetCapturedStderr();
        pc::Uart* com3 = pc::uartAt(c.com3Base);
        pc::Uart* com4 = pc::uartAt(c.com4Base);
        ASSERT_NE(com3, nullptr) << what;
        ASSERT_NE(com4, nullptr) << what;
        EXPECT_EQ(com3->irq(), c.com3Irq) << what;
        EXPECT_EQ(com4->irq(), c.com4Irq) << what;
        host::tearDownMachine();
        // tearDownMachine takes the UART off its address, so the next case starts with none.
        EXPECT_EQ(pc::uartAt(c.com3Base), nullptr);
        // The markers are removed too, so they cannot carry over into the next case.
        for (const auto& m : c.markers) unlink((dir_ + "/" + m).c_str());
    }
}

TEST_F(SetupTest, EachPortGetsItsLinkAndModel) {
    setenv("TLYT_COM1", "none", 1);
    setenv("TLYT_COM2", "exec:cat", 1);
    setenv("TLYT_UART2", "8250", 1);
    setenv("TLYT_COM3", ("pty:" + dir_ + "/line3").c_str(), 1);
    setenv("TLYT_UART3", "16450", 1);
    setenv("TLYT_COM4", "pty", 1);
    setenv("TLYT_UART4", "16550", 1);
    testing::internal::CaptureStderr();
    host::setUpMachine();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc::uartAt(0x3F8), nullptr) << "none installs no UART";
    ASSERT_NE(pc::uartAt(0x2F8), nullptr);
    EXPECT_EQ(pc::uartAt(0x2F8)->model(), pc::UartModel::U8250);
    // COM2 keeps IRQ 3 whatever model it is given.
    EXPECT_EQ(pc::uartAt(0x2F8)->irq(), 3);
    ASSERT_NE(pc::uartAt(0x3E8), nullptr);
    EXPECT_EQ(pc::uartAt(0x3E8)->model(), pc::UartModel::U16450);
    ASSERT_NE(pc::uartAt(0x2E8), nullptr);
    EXPECT_EQ(pc::uartAt(0x2E8)->model(), pc::UartModel::U16550);
    // The user learns where to reach the ptys.
    EXPECT_NE(said.find("COM3 is the pseudo-terminal /dev/pts/"), std::string::npos) << said;
    // A pty given a link path is announced with both its slave name and the link's path.
    EXPECT_NE(said.find(", linked from " + dir_ + "/line3"), std::string::npos) << said;
    EXPECT_NE(said.find("COM4 is the pseudo-terminal /dev/pts/"), std::string::npos) << said;
    EXPECT_EQ(access((dir_ + "/line3").c_str(), F_OK), 0);
    host::tearDownMachine();
    // tearDownMachine also removes the pty's symbolic link.
    EXPECT_NE(access((dir_ + "/line3").c_str(), F_OK), 0) << "the pty's link goes with it";
}

TEST_F(SetupTest, BadValuesAreReportedAndThePortIsNone) {
    // Three failures: a misspelt link, a tcp value with no port, and an unknown model.
    setenv("TLYT_COM1", "modme", 1);
    setenv("TLYT_COM2", "tcp:localhost", 1);
    setenv("TLYT_COM3", "pty", 1);
    setenv("TLYT_UART3", "16551", 1);
    testing::internal::CaptureStderr();
    host::setUpMachine();
    std::string said = testing::internal::GetCapturedStderr();
    // Each report quotes the variable and its value, says what is wrong, and ends with what became
    // of the port.
    EXPECT_NE(said.find("TLYT_COM1=\"modme\": unknown link; use modem, none, a device path, pty, pty:LINKPATH, "
                        "tcp:HOST:PORT, telnet:HOST:PORT or exec:COMMAND; COM1 has no UART\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("TLYT_COM2=\"tcp:localhost\": tcp: expected HOST:PORT; COM2 has no UART\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("TLYT_UART3=\"16551\": not a UART model (16550A, 16550, 16450 or 8250, optionally followed "
                        "by ,paced); COM3 is a 16550A at full speed\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(pc::uartAt(0x3F8), nullptr);
    // A bad link leaves the port with no UART at all, whereas a bad model only falls back to a
    // 16550A.
    EXPECT_EQ(pc::uartAt(0x2F8), nullptr);
    ASSERT_NE(pc::uartAt(0x3E8), nullptr);
    EXPECT_EQ(pc::uartAt(0x3E8)->model(), pc::UartModel::U16550A);
}

TEST_F(SetupTest, PacedPortsRunAtTheLineRateTheOthersAtFullSpeed) {
    setenv("TLYT_COM1", "modem", 1);
    setenv("TLYT_UART1", "16550A,paced", 1);
    setenv("TLYT_COM2", "pty", 1);
    // The option is matched in either letter case.
    setenv("TLYT_UART2", "8250,PACED", 1);
    setenv("TLYT_COM3", "pty", 1);
    setenv("TLYT_UART3", "16450", 1);
    testing::internal::CaptureStderr();
    host::setUpMachine();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(pc::uartAt(0x3F8), nullptr);
    EXPECT_EQ(pc::uartAt(0x3F8)->model(), pc::UartModel::U16550A);
    EXPECT_TRUE(pc::uartAt(0x3F8)->paced());
    ASSERT_NE(pc::uartAt(0x2F8), nullptr);
    EXPECT_EQ(pc::uartAt(0x2F8)->model(), pc::UartModel::U8250);
    EXPECT_TRUE(pc::uartAt(0x2F8)->paced());
    ASSERT_NE(pc::uartAt(0x3E8), nullptr);
    EXPECT_FALSE(pc::uartAt(0x3E8)->paced()) << "off unless asked for";
}

TEST_F(SetupTest, ABadUartOptionIsReportedAndThePortRunsAtFullSpeed) {
    const struct {
        const char* value;
        const char* said;
    } cases[] = {
        {"16550,fast", "TLYT_UART1=\"16550,fast\": \"fast\" is not a UART option (the one option is paced); "
                       "COM1 is a 16550A at full speed\n"},
        {"16450,", "TLYT_UART1=\"16450,\": \"\" is not a UART option (the one option is paced); "
                   "COM1 is a 16550A at full speed\n"},
        {"paced", "TLYT_UART1=\"paced\": not a UART model (16550A, 16550, 16450 or 8250, optionally followed by "
                  ",paced); COM1 is a 16550A at full speed\n"},
        {"16550A,paced,paced,slow", "TLYT_UART1=\"16550A,paced,paced,slow\": \"slow\" is not a UART option"},
    };
    setenv("TLYT_COM1", "pty", 1);
    for (const auto& c : cases) {
        setenv("TLYT_UART1", c.value, 1);
        testing::internal::CaptureStderr();
        host::setUpMachine();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        ASSERT_NE(pc::uartAt(0x3F8), nullptr) << c.value;
        EXPECT_EQ(pc::uartAt(0x3F8)->model(), pc::UartModel::U16550A) << c.value;
        EXPECT_FALSE(pc::uartAt(0x3F8)->paced()) << c.value;
        // Torn down on each pass so the next setUpMachine finds COM1 free.
        host::tearDownMachine();
    }
}

TEST_F(SetupTest, DefaultsAreTheModemOnCom1Only) {
    setenv("TLYT_COM1", "", 1);  // set but empty counts as unset
    setenv("TLYT_UART1", "", 1);
    testing::internal::CaptureStderr();
    host::setUpMachine();
    // With no variable holding a value, setup prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(pc::uartAt(0x3F8), nullptr);
    EXPECT_EQ(pc::uartAt(0x3F8)->irq(), 4);
    EXPECT_EQ(pc::uartAt(0x3F8)->model(), pc::UartModel::U16550A);
    EXPECT_FALSE(pc::uartAt(0x3F8)->paced()) << "full speed by default";
    // The other three standard bases hold no UART.
    for (uint16_t base : {0x2F8, 0x3E8, 0x2E8}) EXPECT_EQ(pc::uartAt(base), nullptr);
}

}  // namespace
