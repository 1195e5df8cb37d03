// Machine facts (model byte, configuration table, memory, environment), the
// default command interpreter, and the speaker.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/speaker.h"

namespace {

// Every test here runs under FactsTest, and TearDown puts the machine type back to AT, so a test
// that switches to another model cannot change what later tests see.
class FactsTest : public ::testing::Test {
protected:
    void TearDown() override { pc::setMachineType(pc::MachineType::AT); }
};

TEST_F(FactsTest, ModelByteAndConfigurationTable) {
    struct Case {
        pc::MachineType type;
        uint8_t table[10];
    };
    const Case cases[] = {
        {pc::MachineType::AT, {8, 0, 0xFC, 0x01, 0x00, 0x70, 0, 0, 0, 0}},
        {pc::MachineType::PS2_MODEL_50, {8, 0, 0xFC, 0x04, 0x00, 0xF6, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        pc::setMachineType(c.type);
        // Both machine types report the same model byte, so only the configuration table tells
        // them apart.
        EXPECT_EQ(pc::biosModelByte(), 0xFC);
        uint8_t table[10] = {};
        // ASSERT rather than EXPECT: if the table cannot be filled, comparing its bytes would only
        // add noise.
        ASSERT_TRUE(pc::systemConfiguration(table));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i], c.table[i]) << "byte " << i;
        // Micro Channel: the feature bit, and a submodel above 3 for model FCh.
        EXPECT_EQ((table[5] & 0x02) != 0, c.type == pc::MachineType::PS2_MODEL_50);
    }
    EXPECT_GE(pc::freeMemory(), 50000u);
}

// Sets or clears an environment variable for one test and puts it back.
class ScopedVariable {
public:
    // The old value is saved before anything changes, so the destructor can restore it; a null
    // value unsets the variable for the object's lifetime.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none, so nested scopes unwind in
    // reverse order.
    ~ScopedVariable() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    // Separates "was unset" from "was set to an empty string", which would otherwise restore
    // differently.
    bool had_ = false;
};

// Each block below tests one step of the COMSPEC fallback: COMSPEC when set, otherwise SHELL,
// otherwise /bin/sh.
TEST_F(FactsTest, ComspecFallsBackToTheUsersShell) {
    ScopedVariable tallyVariable("TLYT_TEST_VARIABLE", "value");
    EXPECT_EQ(pc::environment("TLYT_TEST_VARIABLE"), "value");
    EXPECT_EQ(pc::environment("TLYT_SURELY_UNSET_VARIABLE"), "");
    {
        ScopedVariable comspec("COMSPEC", "/bin/dash");
        ScopedVariable shell("SHELL", "/bin/zsh");
        EXPECT_EQ(pc::environment("COMSPEC"), "/bin/dash");
    }
    {
        ScopedVariable comspec("COMSPEC", nullptr);
        ScopedVariable shell("SHELL", "/bin/zsh");
        EXPECT_EQ(pc::environment("COMSPEC"), "/bin/zsh");
    }
    {
        ScopedVariable comspec("COMSPEC", nullptr);
        ScopedVariable shell("SHELL", nullptr);
        EXPECT_EQ(pc::environment("COMSPEC"), "/bin/sh");
    }
}

TEST_F(FactsTest, DefaultInterpreterRunsComspecAndReportsItsStatus) {
    struct Case {
        const char* comspec;
        int status;
    };
    // A program that cannot be started reports -1, unlike /bin/false, which starts and exits with
    // 1.
    const Case cases[] = {{"/bin/true", 0}, {"/bin/false", 1}, {"/nonexistent/shell", -1}};
    for (const Case& c : cases) {
        ScopedVariable comspec("COMSPEC", c.comspec);
        EXPECT_EQ(pc::runCommandInterpreter(), c.status) << c.comspec;
    }
}

TEST_F(FactsTest, AnInstalledInterpreterGetsComspec) {
    struct Recorder : pc::CommandInterpreter {
        std::vector<std::string> programs;
        int run(const std::string& program) override {
            programs.push_back(program);
            return 7;
        }
    } recorder;
    ScopedVariable comspec("COMSPEC", "/bin/bash");
    // Once an interpreter is installed, the COMSPEC path goes to it instead of being started, and
    // its return value comes back unchanged.
    pc::setCommandInterpreter(&recorder);
    EXPECT_EQ(pc::runCommandInterpreter(), 7);
    // Uninstalled before the local recorder goes out of scope.
    pc::setCommandInterpreter(nullptr);
    EXPECT_EQ(recorder.programs, std::vector<std::string>{"/bin/bash"});
}

struct ToneRecorder : pc::ToneSink {
    std::vector<uint32_t> events;  // a frequency, or 0 for off
    void toneOn(uint32_t hertz) override { events.push_back(hertz); }
    void toneOff() override { events.push_back(0); }
};

// The expected event list {440, 0, 0} shows that toneOn(0) reaches the sink as an off event, and
// that nothing reaches it once the sink is cleared.
TEST(Speaker, TonesReachTheSinkAndZeroHertzIsSilence) {
    ToneRecorder sink;
    pc::setToneSink(&sink);
    pc::speaker::toneOn(440);
    EXPECT_TRUE(pc::speaker::isOn());
    EXPECT_EQ(pc::speaker::frequency(), 440u);
    pc::speaker::toneOff();
    EXPECT_FALSE(pc::speaker::isOn());
    pc::speaker::toneOn(0);
    EXPECT_FALSE(pc::speaker::isOn());
    pc::setToneSink(nullptr);
    pc::speaker::toneOn(880);  // silence: no sink
    pc::speaker::toneOff();
    EXPECT_EQ(sink.events, (std::vector<uint32_t>{440, 0, 0}));
}

}  // namespace
