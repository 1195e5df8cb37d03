/*
 * Maps a TLYT_SPEAKER value to a Speaker: empty or auto tries SDL, none and bad values give
 * nullptr, and wav: opens a file.
 */
#include "host/speaker.h"

#include "host/speaker_sdl.h"
#include "host/speaker_wav.h"

namespace host {

std::unique_ptr<Speaker> makeSpeaker(const std::string& value, std::string& error) {
    error.clear();
    if (value.empty() || value == "auto") return openSdlSpeaker();
    if (value == "none") return nullptr;
    // rfind at position 0 tests only for the wav: prefix; the path is what follows it.
    if (value.rfind("wav:", 0) == 0) {
        std::string path = value.substr(4);
        if (path.empty()) {
            error = "TLYT_SPEAKER=wav: needs a file name (wav:PATH)";
            return nullptr;
        }
        return openWavSpeaker(path, error);
    }
    error = "TLYT_SPEAKER=" + value + " is not one of auto, none, wav:PATH";
    return nullptr;
}

}  // namespace host
