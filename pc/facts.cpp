#include "pc/machine.h"

#include <cstdlib>

namespace pc {

namespace {
MachineType machineType = MachineType::AT;
CommandInterpreter* interpreter = nullptr;
}  // namespace

void setMachineType(MachineType type) { machineType = type; }
uint8_t biosModelByte() { return 0xFC; }
bool systemConfiguration(uint8_t table[10]) {
    const uint8_t at[10] = {8, 0, 0xFC, 1, 0, 0x70, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) table[i] = at[i];
    if (machineType == MachineType::PS2_MODEL_50) { table[3] = 4; table[5] |= 0x02; }
    return true;
}
uint32_t freeMemory() { return 589824; }
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
void setCommandInterpreter(CommandInterpreter* i) { interpreter = i; }
int runCommandInterpreter() { return interpreter ? interpreter->run(environment("COMSPEC")) : -1; }

}  // namespace pc
