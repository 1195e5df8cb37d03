// How the modem words what it reports: result codes verbal ("CONNECT
// 38400") or numeric, or not at all when quiet, and information lines.
#pragma once
#include <cstdint>
#include <string>

#include "host/modem_settings.h"

namespace host {

// Each result's value is its numeric code.
enum class ModemResult : unsigned {
    Ok = 0,
    Connect = 1,
    Ring = 2,
    NoCarrier = 3,
    Error = 4,
    NoDialtone = 6,
    Busy = 7,
    NoAnswer = 8,
};

// The result as the modem sends it; `speed` is the terminal speed a CONNECT
// reports.
std::string resultText(ModemResult result, uint32_t speed, const ModemSettings& settings);
// A line of information (ATI, ATSn?) framed the way results are.
std::string infoText(const std::string& line, const ModemSettings& settings);

}  // namespace host
