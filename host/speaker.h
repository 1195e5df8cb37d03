// What stands behind the PC speaker (TLYT_SPEAKER): the sound device, a WAV
// file, or nothing.
#pragma once
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pc/speaker.h"

namespace host {

// Plays the speaker's tones; serviced at interrupt points so that a sound
// device is kept fed.
class Speaker : public pc::ToneSink, public pc::Peripheral {
public:
    bool service(bool idle) override {
        (void)idle;
        return false;
    }
};

// The speaker a TLYT_SPEAKER value names: "auto" (the sound device when one
// opens, else silence), "none", "wav:PATH". nullptr means silence. On a bad
// value or a file that cannot be written, `error` says why and nullptr comes back.
std::unique_ptr<Speaker> makeSpeaker(const std::string& value, std::string& error);

}  // namespace host
