// The PC speaker: the program turns a tone on and off; a ToneSink of the
// host's plays it.
#include "pc/speaker.h"

#include "pc/machine.h"

namespace pc {

namespace {
ToneSink* sink = nullptr;
bool on = false;
uint32_t hz = 0;
}  // namespace

void setToneSink(ToneSink* toneSink) { sink = toneSink; }

namespace speaker {

void toneOn(uint32_t hertz) {
    machinePoint(Activity::Work);
    // The timer cannot divide down to 0 Hz: such a tone is silence.
    if (hertz == 0) {
        toneOff();
        return;
    }
    on = true;
    hz = hertz;
    if (sink) sink->toneOn(hertz);
}

void toneOff() {
    machinePoint(Activity::Work);
    on = false;
    if (sink) sink->toneOff();
}

bool isOn() { return on; }

uint32_t frequency() { return hz; }

}  // namespace speaker

}  // namespace pc
