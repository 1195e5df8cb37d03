// The speaker written into a WAV file: every tone as a square wave and the
// silences between them, with the durations they had on the machine's clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/speaker.h"

namespace host {

class WavSpeaker : public Speaker {
public:
    static constexpr uint32_t SAMPLE_RATE = 44100;
    static constexpr int16_t AMPLITUDE = 8192;

    // Takes ownership of `file`; `nowMicros` is the clock the durations come from.
    WavSpeaker(std::FILE* file, std::function<uint64_t()> nowMicros);
    // Writes what is still playing and completes the file.
    ~WavSpeaker() override;

    void toneOn(uint32_t hertz) override;
    void toneOff() override;

private:
    // Writes the sound from the last change up to now.
    void catchUp();
    void writeSamples(uint64_t count);

    std::FILE* file_;
    std::function<uint64_t()> nowMicros_;
    uint32_t hertz_ = 0;     // 0: silence
    bool started_ = false;   // the first tone has begun
    uint64_t lastMicros_ = 0;
    uint64_t elapsedMicros_ = 0;  // since the first tone
    uint64_t samples_ = 0;        // written so far
    double phase_ = 0;
    bool failed_ = false;
};

// A WAV speaker on a new file at `path`, timed by the machine's clock.
std::unique_ptr<Speaker> openWavSpeaker(const std::string& path, std::string& error);

}  // namespace host
