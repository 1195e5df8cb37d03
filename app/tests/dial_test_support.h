// Support for the dialing tests: the scripted keyboard, and a modem at the
// far end of COM1 that records when each byte and each change of DTR
// reached it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/tests/key_script.h"
#include "app_fixture.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/serial_link.h"
#include "pc/speaker.h"
#include "ui/keyboard.h"

namespace app::test {

// A status line's hints, separated by " | " (the line spreads them apart).
inline std::string hintsOf(const std::string& statusRow) {
    std::string hints;
    size_t i = 0;
    while (i < statusRow.size()) {
        const size_t gap = statusRow.find("  ", i);
        const size_t end = gap == std::string::npos ? statusRow.size() : gap;
        if (!hints.empty()) hints += " | ";
        hints += statusRow.substr(i, end - i);
        i = statusRow.find_first_not_of(' ', end);
        if (i == std::string::npos) break;
    }
    return hints;
}

// Key lists joined.
inline std::vector<ui::KeyCode> keys(std::initializer_list<std::vector<ui::KeyCode>> parts) {
    std::vector<ui::KeyCode> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A modem that notes the time (machine microseconds) at which each byte
// and each DTR change reached it, answers with whatever the test queues,
// and drives DCD as the test says.
class RecordingModem : public pc::SerialLink {
public:
    struct Byte {
        char c;
        uint64_t micros;
    };
    struct DtrChange {
        bool on;
        uint64_t micros;
    };

    size_t receive(uint8_t* buffer, size_t max) override {
        size_t n = 0;
        while (n < max && read_ < reply_.size()) buffer[n++] = static_cast<uint8_t>(reply_[read_++]);
        return n;
    }
    void transmit(const uint8_t* data, size_t count) override {
        for (size_t i = 0; i < count; ++i) bytes.push_back({static_cast<char>(data[i]), now()});
    }
    pc::ModemLines modemLines() override { return lines; }
    void setModemControl(bool dtr, bool /*rts*/) override {
        if (dtrChanges.empty() || dtrChanges.back().on != dtr) dtrChanges.push_back({dtr, now()});
        if (!dtr && !answerToDtrDrop.empty()) reply(answerToDtrDrop);
    }
    void setLineFormat(const pc::LineFormat& format) override { format_ = format; }

    void reply(const std::string& text) { reply_ += text; }
    uint32_t baud() const { return format_.divisor == 0 ? 115200 : 115200 / format_.divisor; }
    // Everything received, in order.
    std::string text() const {
        std::string s;
        for (const Byte& b : bytes) s += b.c;
        return s;
    }

    pc::ModemLines lines{true, true, false, false};  // CTS and DSR up
    std::string answerToDtrDrop;                     // sent when DTR goes low
    std::vector<Byte> bytes;
    std::vector<DtrChange> dtrChanges;

private:
    static uint64_t now() { return pc::clock().microsSinceMidnight(); }

    std::string reply_;
    size_t read_ = 0;
    pc::LineFormat format_;
};

// The program started on COM1 with a recording modem behind it, from a
// settings file of the given speed, prefix, suffix and directory lines.
class DialTest : public AppTest {
protected:
    void start(uint32_t speed, const std::string& prefix, const std::string& suffix,
               const std::vector<std::string>& entries) {
        auto link = std::make_unique<RecordingModem>();
        modem = link.get();
        pc::installUart(COM_BASES[0], COM_IRQS[0], pc::UartModel::U16550A, std::move(link));
        std::string file = std::to_string(speed) + "\r\n1\r\n" + prefix + "\r\n" + suffix + "\r\n";
        for (const std::string& entry : entries) file += entry + "\r\n";
        writeFile("TLYT.TXT", file);
        startProgram();
        ASSERT_TRUE(openConfiguredPort());
        refreshStatusLine();
        settle();
        modem->bytes.clear();
        modem->dtrChanges.clear();
    }
    // Lets the UART move what is queued either way.
    static void settle() {
        testsupport::runMachine(1000);
    }
    // An entry text as the directory stores it: the number ending in column
    // 49, the speed (if any) from column 51.
    static std::string entry(const std::string& name, const std::string& number, const std::string& speed = "") {
        std::string text = name;
        text.resize(49 - number.size(), ' ');
        text += " " + number + " " + speed;
        text.resize(59, ' ');
        return text;
    }

    RecordingModem* modem = nullptr;
};

}  // namespace app::test
