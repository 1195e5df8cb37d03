/*
 * Turns modem results and information lines into the text the modem sends, following the Q and V
 * settings and the S3 and S4 line-end characters. resultText gives nothing when quiet, a number
 * and a carriage return when not verbal, and otherwise the words between line ends. infoText
 * frames a line the same way.
 */
#include "host/modem_results.h"

#include <array>
#include <utility>

namespace host {

namespace {

// A line between two line ends (S3 S4), as verbal results are sent.
std::string framed(const std::string& line, const ModemSettings& settings) {
    // The line ends are read from S3 and S4 on each call, so a changed register applies to the
    // next result; the defaults give CR LF.
    const char end[] = {static_cast<char>(settings.s[S_CARRIAGE_RETURN]),
                        static_cast<char>(settings.s[S_LINE_FEED])};
    std::string text(end, sizeof end);
    text.append(line);
    text.append(end, sizeof end);
    return text;
}

const char* words(ModemResult result) {
    switch (result) {
    case ModemResult::Ok: return "OK";
    case ModemResult::Connect: return "CONNECT";
    case ModemResult::Ring: return "RING";
    case ModemResult::NoCarrier: return "NO CARRIER";
    case ModemResult::Error: return "ERROR";
    case ModemResult::NoDialtone: return "NO DIALTONE";
    case ModemResult::Busy: return "BUSY";
    case ModemResult::NoAnswer: return "NO ANSWER";
    }
    // Reached only for a value outside the listed enumerators, which reads as ERROR.
    return "ERROR";
}

unsigned code(ModemResult result, uint32_t speed) {
    // Every result but CONNECT is numbered by its enum value, so BUSY gives 7.
    if (result != ModemResult::Connect) return static_cast<unsigned>(result);
    static constexpr std::array<std::pair<uint32_t, unsigned>, 11> connectCodes = {{
        {1200, 5}, {2400, 10}, {4800, 11}, {7200, 13}, {9600, 12}, {12000, 14},
        {14400, 15}, {19200, 16}, {38400, 17}, {57600, 18}, {115200, 19},
    }};
    // CONNECT's code depends on the speed: 38400 gives 17, and a speed not in the table gives
    // plain 1.
    for (auto [rate, number] : connectCodes) {
        if (rate == speed) return number;
    }
    return 1;
}

}  // namespace

std::string resultText(ModemResult result, uint32_t speed, const ModemSettings& settings) {
    if (settings.quiet) return {};
    if (!settings.verbal) {
        // Numeric results have no leading line end and close with S3 alone, so Ok gives "0\r" by
        // default.
        return std::to_string(code(result, speed)) +
               static_cast<char>(settings.s[S_CARRIAGE_RETURN]);
    }
    std::string text = words(result);
    if (result == ModemResult::Connect) {
        // A verbal CONNECT always carries the speed, as in "\r\nCONNECT 38400\r\n".
        text += ' ';
        text += std::to_string(speed);
    }
    return framed(text, settings);
}

std::string infoText(const std::string& line, const ModemSettings& settings) {
    return framed(line, settings);
}

}  // namespace host
