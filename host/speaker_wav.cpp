/*
 * Writes the speaker to a WAV file as 16-bit mono PCM at 44100 Hz. The header goes out first with
 * zero sizes and is rewritten with the real sizes in the destructor. In between, each toneOn and
 * toneOff first calls catchUp, which writes the samples the clock says have passed under the tone
 * that was playing.
 */
#include "host/speaker_wav.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/clock.h"

namespace host {

namespace {

constexpr uint64_t MICROS_PER_DAY = 86400ull * 1000000;
constexpr uint32_t HEADER_BYTES = 44;
// A WAV file's sizes are 32-bit; the sound stops there.
constexpr uint64_t MAX_SAMPLES = (0xFFFFFFFFull - HEADER_BYTES) / 2;

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> header(uint64_t samples) {
    // Two bytes a sample. The RIFF size counts all but the first 8 header bytes: 36 plus the data.
    uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    putLe(h, HEADER_BYTES - 8 + dataBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(h, 16, 4);                               // format chunk size
    putLe(h, 1, 2);                                // PCM
    putLe(h, 1, 2);                                // mono
    putLe(h, WavSpeaker::SAMPLE_RATE, 4);
    putLe(h, WavSpeaker::SAMPLE_RATE * 2, 4);      // bytes a second
    putLe(h, 2, 2);                                // bytes a sample
    putLe(h, 16, 2);                               // bits a sample
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putLe(h, dataBytes, 4);
    return h;
}

}  // namespace

WavSpeaker::WavSpeaker(std::FILE* file, std::function<uint64_t()> nowMicros)
    : file_(file), nowMicros_(std::move(nowMicros)) {
    std::vector<uint8_t> h = header(0);
    // Once a write has failed, failed_ stops all further sample writes.
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
}

WavSpeaker::~WavSpeaker() {
    catchUp();
    std::vector<uint8_t> h = header(samples_);
    // The real sizes are written over the zero ones at the start of the file.
    if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(h.data(), 1, h.size(), file_);
    std::fclose(file_);
}

void WavSpeaker::toneOn(uint32_t hertz) {
    catchUp();
    if (hertz != hertz_) phase_ = 0;  // a new tone starts on a rising edge
    hertz_ = hertz;
    started_ = started_ || hertz != 0;
}

void WavSpeaker::toneOff() {
    catchUp();
    hertz_ = 0;
}

void WavSpeaker::catchUp() {
    uint64_t now = nowMicros_();
    // Example: last at 86,399,000,000 µs and now at 500,000 gives (500,000 + 86,400,000,000 -
    // 86,399,000,000) mod a day, which is 1,500,000 µs.
    uint64_t delta = (now + MICROS_PER_DAY - lastMicros_) % MICROS_PER_DAY;  // across midnight too
    lastMicros_ = now;
    // Time before the first tone only moves lastMicros_, so the file starts with that tone.
    if (!started_) return;
    elapsedMicros_ += delta;
    // Counted from the start so that rounding never accumulates.
    uint64_t due = elapsedMicros_ * SAMPLE_RATE / 1000000;
    if (due > MAX_SAMPLES) due = MAX_SAMPLES;
    if (due > samples_) writeSamples(due - samples_);
}

void WavSpeaker::writeSamples(uint64_t count) {
    int16_t buffer[4096];
    double step = static_cast<double>(hertz_) / SAMPLE_RATE;
    samples_ += count;
    while (count > 0) {
        size_t n = count < 4096 ? static_cast<size_t>(count) : 4096;
        for (size_t i = 0; i < n; ++i) {
            // During silence zeros are written and the phase stays where it was.
            if (hertz_ == 0) {
                buffer[i] = 0;
                continue;
            }
            buffer[i] = phase_ < 0.5 ? AMPLITUDE : -AMPLITUDE;
            phase_ += step;
            phase_ -= static_cast<int>(phase_);
        }
        count -= n;
        if (!failed_) failed_ = std::fwrite(buffer, 2, n, file_) != n;
    }
}

std::unique_ptr<Speaker> openWavSpeaker(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write the speaker's WAV file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<WavSpeaker>(file, [] { return pc::clock().microsSinceMidnight(); });
}

}  // namespace host
