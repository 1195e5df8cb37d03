// The speaker on the sound device: square waves fed to SDL's audio queue.
#pragma once
#include <memory>

#include "host/speaker.h"

namespace host {

// The sound device's speaker, or nullptr (silence) when no device opens.
// Nothing is printed on the way, whatever the sound system thinks of it.
std::unique_ptr<Speaker> openSdlSpeaker();

}  // namespace host
