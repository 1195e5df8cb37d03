// The COM ports of the machine as the environment chooses them.
#include "host/machine_setup.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/link_device.h"
#include "host/link_exec.h"
#include "host/link_pty.h"
#include "host/link_tcp.h"
#include "host/modem_link.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace host {

namespace {

const char* const LINK_CHOICES =
    "modem, none, a device path, pty, pty:LINKPATH, tcp:HOST:PORT, telnet:HOST:PORT or exec:COMMAND";

// Splits "HOST:PORT" (an IPv6 address in brackets: "[::1]:23").
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port, std::string& error) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = "expected HOST:PORT";
        return false;
    }
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) {
        error = "no host name before the port";
        return false;
    }
    // A bare "::1:23" splits into host "::1" and is refused here, because the text does not start
    // with '['.
    if (host.find(':') != std::string::npos && text.front() != '[') {
        error = "an IPv6 address needs brackets: [ADDRESS]:PORT";
        return false;
    }
    unsigned long value = 0;
    // At most five digits, so strtoul cannot overflow. "65536" passes this check but fails the
    // range test, and "0" is refused too.
    bool numeric = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) numeric = false;
    }
    if (numeric) value = std::strtoul(digits.c_str(), nullptr, 10);
    if (!numeric || value == 0 || value > 65535) {
        error = "the port must be a number from 1 to 65535";
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool startsWith(const std::string& text, const char* prefix, std::string& rest) {
    std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    rest = text.substr(p.size());
    return true;
}

std::string upperCase(const std::string& text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool parseUartModel(const std::string& text, pc::UartModel& model) {
    // Matching is case-blind and exact, so "16550a" is a 16550A while "16550B" matches nothing.
    const std::string upper = upperCase(text);
    static const struct {
        const char* name;
        pc::UartModel model;
    } models[] = {{"16550A", pc::UartModel::U16550A},
                  {"16550", pc::UartModel::U16550},
                  {"16450", pc::UartModel::U16450},
                  {"8250", pc::UartModel::U8250}};
    for (const auto& m : models) {
        if (upper == m.name) {
            model = m.model;
            return true;
        }
    }
    return false;
}

// A TLYT_UARTn value: a model, then options after commas (only "paced": the
// line runs at the speed and format the program sets). On a bad value
// `error` says why.
bool parseUartValue(const std::string& text, pc::UartModel& model, bool& paced, std::string& error) {
    // With no comma, substr(0, npos) is the whole text and the option loop does not run.
    const size_t comma = text.find(',');
    if (!parseUartModel(text.substr(0, comma), model)) {
        error = "not a UART model (16550A, 16550, 16450 or 8250, optionally followed by ,paced)";
        return false;
    }
    paced = false;
    // Each option is the text after one comma up to the next. "16550A,paced,paced" is accepted,
    // while "16550A," fails on the empty option.
    for (size_t at = comma; at != std::string::npos;) {
        const size_t next = text.find(',', at + 1);
        const std::string option = text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        if (upperCase(option) != "PACED") {
            error = "\"" + option + "\" is not a UART option (the one option is paced)";
            return false;
        }
        paced = true;
        at = next;
    }
    return true;
}

// What the BIOS tells the program about the bus: a Micro Channel machine
// (PS/2) has its COM3 and COM4 at 3220h and 3228h.
bool microChannel() {
    // The configuration table is only asked for when the model byte is FCh or below.
    if (pc::biosModelByte() > 0xFC) return false;
    uint8_t table[10];
    if (!pc::systemConfiguration(table)) return false;
    if (table[3] & 0x80) return false;
    // For example, table bytes FCh and 04h count as Micro Channel, FCh and 03h do not, and any
    // value below FCh does.
    return table[2] < 0xFC || (table[2] == 0xFC && table[3] > 3);
}

bool fileExists(const char* name) {
    uint8_t attributes = 0;
    // Any DOS error, not only a missing file, counts as no marker.
    return pc::dos::getAttributes(name, attributes) == pc::dos::OK;
}

struct PortWiring {
    uint16_t base;
    int irq;
};

// Where COM1..COM4 answer. A marker file in the current directory moves
// COM3's or COM4's interrupt line (the program then addresses both at their
// standard bases), so the card is jumpered to match what the program hooks.
void portWiring(PortWiring wiring[4]) {
    wiring[0] = {0x3F8, 4};
    wiring[1] = {0x2F8, 3};
    wiring[2] = {0x3E8, 4};
    wiring[3] = {0x2E8, 3};
    static const struct {
        const char* file;
        int port;
        int irq;
    } markers[] = {{"COM3IRQ2.TXT", 2, 2}, {"COM3IRQ5.TXT", 2, 5}, {"COM4IRQ2.TXT", 3, 2}, {"COM4IRQ5.TXT", 3, 5}};
    bool marked = false;
    for (const auto& m : markers) {
        if (fileExists(m.file)) {
            wiring[m.port].irq = m.irq;
            marked = true;
        }
    }
    // Any marker file keeps the standard bases, even on a Micro Channel machine.
    if (!marked && microChannel()) {
        wiring[2] = {0x3220, 3};
        wiring[3] = {0x3228, 3};
    }
}

std::vector<uint16_t>& installedBases() {
    // Records the base of each UART that was installed, so tearDownMachine removes exactly those.
    static std::vector<uint16_t> bases;
    return bases;
}

}  // namespace

std::unique_ptr<pc::SerialLink> makeLink(const std::string& value, std::string& error) {
    // A nullptr with an empty error means "none" was chosen. setUpMachine stays silent in that
    // case.
    error.clear();
    std::string rest;
    if (value == "none") return nullptr;
    if (value == "modem") return makeModemLink();
    if (value == "pty") return PtyLink::open("", error);
    if (startsWith(value, "pty:", rest)) {
        if (rest.empty()) {
            error = "pty: needs a path for the link to the pty";
            return nullptr;
        }
        return PtyLink::open(rest, error);
    }
    if (startsWith(value, "exec:", rest)) {
        // A command of only blanks and tabs is refused.
        if (rest.find_first_not_of(" \t") == std::string::npos) {
            error = "exec: needs a command";
            return nullptr;
        }
        return ExecLink::start(rest, error);
    }
    bool telnet = startsWith(value, "telnet:", rest);
    if (telnet || startsWith(value, "tcp:", rest)) {
        std::string host;
        uint16_t port = 0;
        if (!parseHostPort(rest, host, port, error)) {
            // Prefixes the scheme, for example "tcp: expected HOST:PORT".
            error = std::string(telnet ? "telnet:" : "tcp:") + " " + error;
            return nullptr;
        }
        if (telnet) return makeTelnetLink(host, port, error);
        return TcpLink::connect(host, port, error);
    }
    // Any absolute path is tried as a serial device.
    if (!value.empty() && value.front() == '/') return DeviceLink::open(value, error);
    error = std::string("unknown link; use ") + LINK_CHOICES;
    return nullptr;
}

void setUpMachine() {
    // Cleared first, so a repeated setup does not keep bases from an earlier one.
    installedBases().clear();
    PortWiring wiring[4];
    portWiring(wiring);
    for (int i = 0; i < 4; ++i) {
        std::string comVariable = "TLYT_COM" + std::to_string(i + 1);
        std::string uartVariable = "TLYT_UART" + std::to_string(i + 1);
        std::string port = "COM" + std::to_string(i + 1);

        pc::UartModel model = pc::UartModel::U16550A;
        bool paced = false;
        const char* uartValue = std::getenv(uartVariable.c_str());
        std::string uartError;
        // A bad UART value is reported and the port falls back to a 16550A at full speed. The port
        // still gets its UART, provided its link can be made.
        if (uartValue != nullptr && *uartValue != '\0' && !parseUartValue(uartValue, model, paced, uartError)) {
            model = pc::UartModel::U16550A;
            paced = false;
            std::fprintf(stderr, "tallyterm: %s=\"%s\": %s; %s is a 16550A at full speed\n", uartVariable.c_str(),
                         uartValue, uartError.c_str(), port.c_str());
        }

        const char* comValue = std::getenv(comVariable.c_str());
        // An unset or empty variable gives COM1 the modem and leaves the other ports empty.
        std::string value = comValue != nullptr && *comValue != '\0' ? comValue : (i == 0 ? "modem" : "none");
        std::string error;
        std::unique_ptr<pc::SerialLink> link = makeLink(value, error);
        if (!link) {
            if (!error.empty())
                std::fprintf(stderr, "tallyterm: %s=\"%s\": %s; %s has no UART\n", comVariable.c_str(), value.c_str(),
                             error.c_str(), port.c_str());
            // With no link the port gets no UART and no base is recorded.
            continue;
        }
        if (auto* pty = dynamic_cast<PtyLink*>(link.get())) {
            // Prints the slave's path so the user knows which pty to open.
            std::fprintf(stderr, "tallyterm: %s is the pseudo-terminal %s%s%s\n", port.c_str(), pty->slaveName().c_str(),
                         pty->linkPath().empty() ? "" : ", linked from ", pty->linkPath().c_str());
        }
        // The UART takes over the link, and pacing is set on the UART that was just installed.
        pc::installUart(wiring[i].base, wiring[i].irq, model, std::move(link))->setPaced(paced);
        installedBases().push_back(wiring[i].base);
    }
}

void tearDownMachine() {
    // Removes each recorded UART and empties the list, so a second call does nothing.
    for (uint16_t base : installedBases()) pc::removeUart(base);
    installedBases().clear();
}

}  // namespace host
