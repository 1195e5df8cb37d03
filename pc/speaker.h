// The PC speaker: tone on at a frequency, tone off.
#pragma once
#include <cstdint>

namespace pc {

// What plays the tones (host/: sound device, WAV file, nothing).
class ToneSink {
public:
    virtual ~ToneSink() = default;
    virtual void toneOn(uint32_t hertz) = 0;
    virtual void toneOff() = 0;
};

void setToneSink(ToneSink* sink);  // not owned; nullptr for silence

namespace speaker {
void toneOn(uint32_t hertz);  // an interrupt point
void toneOff();
bool isOn();
uint32_t frequency();
}  // namespace speaker

}  // namespace pc
