/*
 * Plays the speaker through SDL's audio queue, with no callback. toneOn clears the queue and
 * queues two square-wave chunks, service adds a chunk whenever less than one remains, and toneOff
 * clears the queue and pauses the device. SdlSpeaker owns the device and quits the audio subsystem
 * when destroyed.
 */
#include "host/speaker_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int16_t AMPLITUDE = 6000;
// The queue is topped up to about 60 ms of sound when it falls below 30 ms.
constexpr Uint32 CHUNK_SAMPLES = SAMPLE_RATE * 30 / 1000;
// A chunk is 1323 samples, so the low water mark is 2646 bytes.
constexpr Uint32 LOW_WATER_BYTES = CHUNK_SAMPLES * sizeof(int16_t);

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// Keeps whatever the audio libraries print off the user's screen while it lives.
class QuietStderr {
public:
    // stderr is pointed at /dev/null only when both its copy and /dev/null opened, so it can be
    // put back.
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

class SdlSpeaker : public Speaker {
public:
    explicit SdlSpeaker(SDL_AudioDeviceID device) : device_(device) {}
    ~SdlSpeaker() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void toneOn(uint32_t hertz) override {
        // The same frequency again keeps the wave running; a new one drops what is queued, so the
        // old tone stops at once.
        if (hertz == hertz_) return;
        SDL_ClearQueuedAudio(device_);
        hertz_ = hertz;
        phase_ = 0;
        if (hertz_ == 0) return;
        feed();
        feed();
        SDL_PauseAudioDevice(device_, 0);
    }
    void toneOff() override {
        hertz_ = 0;
        SDL_ClearQueuedAudio(device_);
        SDL_PauseAudioDevice(device_, 1);
    }
    bool service(bool idle) override {
        (void)idle;
        if (hertz_ == 0 || SDL_GetQueuedAudioSize(device_) >= LOW_WATER_BYTES) return false;
        feed();
        return false;
    }

private:
    void feed() {
        int16_t samples[CHUNK_SAMPLES];
        double step = static_cast<double>(hertz_) / SAMPLE_RATE;
        for (int16_t& s : samples) {
            // Square wave: high for the first half of each cycle, with the phase wrapped into
            // 0..1, so at 440 Hz each half lasts about 50 samples.
            s = phase_ < 0.5 ? AMPLITUDE : -AMPLITUDE;
            phase_ += step;
            phase_ -= static_cast<int>(phase_);
        }
        SDL_QueueAudio(device_, samples, sizeof samples);
    }

    SDL_AudioDeviceID device_;
    uint32_t hertz_ = 0;
    double phase_ = 0;
};

}  // namespace

std::unique_ptr<Speaker> openSdlSpeaker() {
    QuietStderr quiet;
    SDL_LogSetOutputFunction(discardLog, nullptr);
    // The program keeps its own signal handling (SIGINT, SIGTERM).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Each failure gives nullptr, which makeSpeaker returns as silence; QuietStderr stays in force
    // until the function returns.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec want{};
    want.freq = SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // fed through the queue
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlSpeaker>(device);
}

}  // namespace host
