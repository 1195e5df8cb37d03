// The headless machine for the program: a fresh current directory, the
// manual clock moving on a millisecond whenever the program waits, serial
// ports wired as a test asks (in-memory cables, or a scripted modem), and the
// program's display, settings and terminal emulator started as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "app/app_state.h"
#include "app/directory.h"
#include "app/operations.h"
#include "app/program.h"
#include "app/settings_file.h"
#include "app/terminal_loop.h"
#include "app/tests/program_rig.h"
#include "comms/serial_line.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/memory_link.h"
#include "pc/video.h"
#include "terminal/emulator.h"
#include "testsupport/headless_machine.h"
#include "testsupport/video_reader.h"
#include "ui/heap.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace app::test {

using testsupport::COM_BASES;
using testsupport::COM_IRQS;

// A Hayes modem at the far end of the cable: it answers a command line that
// starts with AT with its echo and "OK", but only at speeds up to `maxBaud`
// (at a higher speed it hears nothing it understands).
class ScriptedModem : public pc::SerialLink {
public:
    explicit ScriptedModem(uint32_t maxBaud) : maxBaud_(maxBaud) {}

    size_t receive(uint8_t* buffer, size_t max) override {
        size_t n = 0;
        while (n < max && sent_ < reply_.size()) buffer[n++] = static_cast<uint8_t>(reply_[sent_++]);
        return n;
    }
    void transmit(const uint8_t* data, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c != '\r') {
                line_ += c;
                continue;
            }
            if (line_.rfind("AT", 0) == 0) {
                ++commands;
                bauds.push_back(baud());
                if (baud() <= maxBaud_) reply_ += line_ + "\r\r\nOK\r\n";
            }
            line_.clear();
        }
    }
    pc::ModemLines modemLines() override { return lines; }
    void setLineFormat(const pc::LineFormat& format) override { format_ = format; }

    uint32_t baud() const { return format_.divisor == 0 ? 115200 : 115200 / format_.divisor; }

    pc::ModemLines lines{true, true, false, false};  // CTS and DSR up
    int commands = 0;             // AT command lines heard
    std::vector<uint32_t> bauds;  // the speed each was heard at

private:
    uint32_t maxBaud_;
    std::string line_;
    std::string reply_;
    size_t sent_ = 0;
    pc::LineFormat format_;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.made());
        resetBeforeStart();
    }

    void TearDown() override { shutDown(); }

    // COM(index + 1) on an in-memory cable; the far end is returned.
    static std::shared_ptr<pc::MemoryFarEnd> cable(int index, pc::ModemLines lines = {true, true, false, false},
                                                   pc::UartModel model = pc::UartModel::U16550A) {
        return testsupport::comCable(index, lines, model);
    }
    // COM(index + 1) with a scripted modem behind it.
    ScriptedModem* modem(int index, uint32_t maxBaud, pc::UartModel model = pc::UartModel::U16550A) {
        auto link = std::make_unique<ScriptedModem>(maxBaud);
        ScriptedModem* m = link.get();
        pc::installUart(COM_BASES[index], COM_IRQS[index], model, std::move(link));
        return m;
    }

    // The start-up steps up to the terminal emulator, in the test directory.
    // The start-up steps up to the terminal emulator, in the test directory.
    void startProgram() { ASSERT_TRUE(startUp()); }
    // startProgram with COM1 open at `speed` on the given cable.
    void startOnCom1(uint32_t speed = 38400) {
        writeFile("TLYT.TXT", std::to_string(speed) + "\r\n1\r\nATDT\r\n\r\n");
        startProgram();
        ASSERT_TRUE(openConfiguredPort());
        refreshStatusLine();
    }

    // Lets the UART move what was queued; then what the far end received.
    static std::string sent(pc::MemoryFarEnd& far) {
        testsupport::runMachine(1000);
        return far.take();
    }

    static void writeFile(const std::string& name, std::string_view contents) {
        std::ofstream out(name, std::ios::binary);
        out << contents;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

    // A screen row (1..25) as text, trailing blanks removed.
    static std::string row(int number) { return testsupport::trimmedRow(number); }
    static uint8_t attributeAt(int column, int rowNumber) { return testsupport::attrAt(column, rowNumber); }
    // Every row of the terminal window, each ended by a newline.
    static std::string terminalText() {
        std::string s;
        for (int r = 1; r <= 24; ++r) s += row(r) + "\n";
        return s;
    }

private:
    testsupport::TemporaryDirectory directory_{"app-test"};
    testsupport::HeadlessMachine machine_;

protected:
    pc::ManualClock& clock = machine_.clock;
};

}  // namespace app::test
