#include "pc/speaker.h"

namespace pc {

namespace {
ToneSink* sink = nullptr;
bool on = false;
uint32_t hz = 0;
}  // namespace

void setToneSink(ToneSink* s) { sink = s; }

namespace speaker {
void toneOn(uint32_t hertz) {
    on = true;
    hz = hertz;
    if (sink) sink->toneOn(hertz);
}
void toneOff() {
    on = false;
    if (sink) sink->toneOff();
}
bool isOn() { return on; }
uint32_t frequency() { return hz; }
}  // namespace speaker

}  // namespace pc
