// The speaker outputs: a WAV file holds each tone at its frequency and for
// its duration on the machine's clock; TLYT_SPEAKER values are checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/speaker.h"
#include "host/speaker_wav.h"
#include "pc/clock.h"

namespace {

// Gives each test its own directory under /tmp, named uniquely by mkdtemp, and deletes the whole
// tree when the object goes out of scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable
        // array rather than a string literal.
        char templ[] = "/tmp/tlyt-speaker-XXXXXX";
        path_ = mkdtemp(templ);
    }
    // The path is wrapped in single quotes for the shell; everything written inside, such as the
    // WAV files, is removed with it.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads an unsigned little-endian value of `bytes` bytes starting at `at`, taking the highest byte
// first: bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

struct Segment {
    uint32_t hertz;    // 0: silence
    uint32_t millis;
};

// Plays `segments` on a WAV speaker timed by a manual clock.
std::vector<int16_t> play(const std::string& path, const std::vector<Segment>& segments, pc::ManualClock& clock) {
    {
        // The speaker lives only in this block, so it is destroyed before the file is read back
        // and checked.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The speaker takes its time from the manual clock, so segment lengths come from
        // advanceMicros and not from how long the test runs.
        host::WavSpeaker speaker(f, [&clock] { return clock.microsSinceMidnight(); });
        for (const Segment& s : segments) {
            if (s.hertz) {
                speaker.toneOn(s.hertz);
            } else {
                speaker.toneOff();
            }
            // The 1000ull widens the product to 64 bits before it is passed on.
            clock.advanceMicros(s.millis * 1000ull);
        }
        // A closing toneOff gives the last segment an end at the final clock reading, so its
        // samples are counted too.
        speaker.toneOff();
    }
    std::vector<uint8_t> bytes = readFile(path);
    // A 44-byte header comes first, with the RIFF size at 4, the fmt fields from 20 and the data
    // size at 40.
    EXPECT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(le(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(bytes, 20, 2), 1u);       // PCM
    EXPECT_EQ(le(bytes, 22, 2), 1u);       // mono
    // Offset 24 holds the sample rate and offset 34 the bits per sample: 44100 Hz, 16-bit.
    EXPECT_EQ(le(bytes, 24, 4), 44100u);
    EXPECT_EQ(le(bytes, 34, 2), 16u);
    // The data size must cover everything after the header, so no other chunk may follow the
    // samples.
    EXPECT_EQ(le(bytes, 40, 4), bytes.size() - 44);
    std::vector<int16_t> samples;
    // Samples are signed 16-bit; a lone trailing byte is dropped by the i + 1 bound.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(le(bytes, i, 2)));
    return samples;
}

// Rising edges in samples [from, to): the square wave's cycles.
int risingEdges(const std::vector<int16_t>& s, size_t from, size_t to) {
    // The first sample of the range has no predecessor to compare with, so a positive one counts
    // as an edge by itself.
    int edges = s[from] > 0 ? 1 : 0;  // a tone starts on a rising edge
    for (size_t i = from + 1; i < to; ++i) edges += s[i - 1] <= 0 && s[i] > 0;
    return edges;
}

TEST(Speaker, WavHoldsTonesAndSilencesWithTheirLengths) {
    TempDir dir;
    pc::ManualClock clock;
    // A tone, a rest, then two notes back to back.
    std::vector<Segment> tune = {{440, 500}, {0, 250}, {1000, 125}, {2000, 250}};
    std::vector<int16_t> s = play(dir.file("tune.wav"), tune, clock);
    // Segments last 500, 250, 125 and 250 ms, 1125 ms in all; 44100 * 1125 / 1000 truncates to
    // 49612 samples.
    ASSERT_EQ(s.size(), 44100u * 1125 / 1000);
    size_t at = 0;
    for (const Segment& seg : tune) {
        // Per segment this gives 22050, 11025, 5512 and 11025 samples, which add up to the 49612
        // checked above, so the walk stays aligned with the file.
        size_t n = 44100ull * seg.millis / 1000;
        if (seg.hertz == 0) {
            for (size_t i = at; i < at + n; ++i) ASSERT_EQ(s[i], 0) << "sample " << i;
        } else {
            // 440 Hz for 500 ms gives 220 cycles, 1000 Hz for 125 ms gives 125 and 2000 Hz for 250
            // ms gives 500; the tolerance of one allows for a cycle cut at a segment boundary.
            int expectedCycles = static_cast<int>(seg.hertz * seg.millis / 1000);
            EXPECT_NEAR(risingEdges(s, at, at + n), expectedCycles, 1) << seg.hertz << " Hz";
            // A square wave never sits at zero, so a zero sample inside a tone would be silence
            // where sound belongs.
            for (size_t i = at; i < at + n; ++i) ASSERT_NE(s[i], 0) << "sample " << i;
        }
        at += n;
    }
}

TEST(Speaker, WavToneAcrossMidnight) {
    TempDir dir;
    pc::ManualClock clock;
    // The 300 ms tone starts before midnight, where microsSinceMidnight wraps back toward zero,
    // and must still come out whole: 13230 samples and 300 cycles.
    clock.setTicks(pc::TICKS_PER_DAY - 2);  // about 110 ms before midnight
    std::vector<int16_t> s = play(dir.file("midnight.wav"), {{1000, 300}}, clock);
    EXPECT_EQ(s.size(), 44100u * 300 / 1000);
    EXPECT_NEAR(risingEdges(s, 0, s.size()), 300, 1);
}

// none gives no speaker and no error; a wav: prefix needs a path, and a subdirectory the TempDir
// never created leaves the file unopenable; an unknown word is an error.
TEST(Speaker, SettingValues) {
    TempDir dir;
    struct Case {
        std::string value;
        bool speaker;
        bool error;
    };
    const Case cases[] = {
        {"none", false, false},
        {"wav:" + dir.file("out.wav"), true, false},
        {"wav:", false, true},
        {"wav:" + dir.file("missing/out.wav"), false, true},
        {"loud", false, true},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<host::Speaker> speaker = host::makeSpeaker(c.value, error);
        EXPECT_EQ(speaker != nullptr, c.speaker) << c.value;
        EXPECT_EQ(!error.empty(), c.error) << c.value << ": " << error;
    }
}

TEST(Speaker, AutoIsSilentOnTheScreen) {
    // Whether or not a sound device opens, nothing is printed.
    int pipeFds[2];
    // A non-blocking pipe lets the read below return at once when nothing was written.
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    // stderr is saved and pointed at the pipe, so anything the speaker or the sound library prints
    // lands there until the restore below.
    int saved = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    {
        std::string error;
        std::unique_ptr<host::Speaker> speaker = host::makeSpeaker("auto", error);
        EXPECT_EQ(error, "");
        if (speaker) {
            speaker->toneOn(440);
            speaker->service(true);
            speaker->toneOff();
        }
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    char buf[256];
    // With the write end still open, an empty pipe makes read return -1, which the check accepts
    // along with 0; any text that was read is shown in the failure message.
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    EXPECT_LE(n, 0) << std::string(buf, n > 0 ? n : 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(Speaker, SoundDeviceGetsTheSquareWave) {
    // SDL's file-writing audio driver stands in for a sound card.
    TempDir dir;
    std::string raw = dir.file("device.raw");
    // Set before makeSpeaker so that the auto setting opens this driver, whose output file is read
    // back below.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    {
        std::string error;
        std::unique_ptr<host::Speaker> speaker = host::makeSpeaker("auto", error);
        ASSERT_NE(speaker, nullptr);
        speaker->toneOn(1000);
        // At least 300 ms of real time, with service called about every millisecond while the tone
        // is on.
        for (int i = 0; i < 300; ++i) {
            speaker->service(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        speaker->toneOff();
    }
    // Unset so that later speakers in this process do not use the disk driver.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::vector<uint8_t> bytes = readFile(raw);
    std::vector<int16_t> s;
    // The device file is read as 16-bit little-endian samples, like the WAV data.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) s.push_back(static_cast<int16_t>(le(bytes, i, 2)));
    size_t sounding = 0;
    for (int16_t v : s) sounding += v != 0;
    // 4410 non-zero samples (44100 / 10) are 100 ms at 44100 Hz.
    ASSERT_GT(sounding, 44100u / 10) << "at least 100 ms of tone";
    // Only sounding samples count, so silence the driver writes before or after the tone does not
    // lower the result: 300 cycles over 13230 such samples give 1000 Hz.
    double hertz = risingEdges(s, 0, s.size()) * 44100.0 / sounding;
    EXPECT_NEAR(hertz, 1000, 20);
}

}  // namespace
