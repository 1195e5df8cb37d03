/*
 * Helpers for files named relative to the rig's directory, all in binary mode, and a repeatable
 * xorshift byte pattern for test data.
 */
#include "transfer/tests/transfer_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace transfer {

namespace fs = std::filesystem;

std::string TransferTest::readFile(const std::string& name) const {
    std::ifstream in(fs::path(dir()) / name, std::ios::binary);
    std::ostringstream s;
    // A file that does not open gives an empty string.
    s << in.rdbuf();
    return s.str();
}

void TransferTest::writeFile(const std::string& name, const std::string& data) const {
    std::ofstream out(fs::path(dir()) / name, std::ios::binary);
    out << data;
}

bool TransferTest::exists(const std::string& name) const { return fs::exists(fs::path(dir()) / name); }

std::string patternBytes(size_t count, uint32_t seed) {
    std::string s(count, '\0');
    // Seed 0 starts from 1, not 0, a state xorshift would never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace transfer
