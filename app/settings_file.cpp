// Loading and saving TLYT.TXT.
#include "app/settings_file.h"

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/directory.h"
#include "app/operations.h"
#include "pc/dos.h"
#include "ui/files.h"
#include "ui/strings.h"

namespace app {

namespace {

constexpr uint32_t FIRST_RUN_SPEED = 1200;
constexpr char FIRST_RUN_PREFIX[] = "ATDT";
// The first run's directory entry: a bulletin-board service to revise.
constexpr char DEFAULT_ENTRY_NAME[] = "Tallyterm Demo BBS";
constexpr char DEFAULT_ENTRY_NUMBER[] = "bbs.example.com:23";
constexpr uint16_t SAVE_BUFFER_SIZE = 512;
// Lines of hand-edited files are cut to this many characters.
constexpr size_t MAX_LINE_LENGTH = 255;
constexpr char TEMPORARY_EXTENSION[] = ".NEW";

// The settings file's name with the temporary extension instead of ".TXT".
ui::String temporaryPath() {
    ui::String path(appState.settingsPath);
    const int dot = path.length() - 4;
    if (dot >= 0 && path.at(dot) == '.') path.truncate(dot);
    path.append(TEMPORARY_EXTENSION);
    return path;
}

// One line of the file, cut to MAX_LINE_LENGTH characters (the rest of a
// longer line is skipped), with any stray control characters blanked.
bool readLine(ui::LineFile* file, char (&line)[MAX_LINE_LENGTH + 1]) {
    if (ui::lfReadLine(line, sizeof line, file) == 0) return false;
    char rest[MAX_LINE_LENGTH + 1];
    for (size_t length = std::strlen(line); length == MAX_LINE_LENGTH; length = std::strlen(rest))
        if (ui::lfReadLine(rest, sizeof rest, file) == 0) break;
    for (char* p = line; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < ' ') *p = ' ';
    return true;
}

// A signed decimal number as the file holds it: leading blanks, a sign,
// digits; anything else ends it, and no digits give 0.
int32_t decimalValue(const char* text) {
    while (*text == ' ') ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9' && value <= INT32_MAX; ++text) value = value * 10 + (*text - '0');
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

// Keeps at most DIAL_TEXT_LENGTH characters; the rest of the field is zeroed.
void copyDialText(char* destination, const char* line) {
    const size_t length = strnlen(line, DIAL_TEXT_LENGTH);
    std::memcpy(destination, line, length);
    std::memset(destination + length, 0, DIAL_TEXT_LENGTH + 1 - length);
}

void setFirstRunDefaults() {
    appState.currentSpeed = FIRST_RUN_SPEED;
    appState.portIndex = -1;
    copyDialText(appState.dialPrefix, FIRST_RUN_PREFIX);
    appState.dialSuffix[0] = '\0';
    // The number ends in the last column of the number field.
    const int nameWidth = NUMBER_END_COLUMN - static_cast<int>(std::strlen(DEFAULT_ENTRY_NUMBER));
    addEntry(ui::paddedTo(DEFAULT_ENTRY_NAME, nameWidth) + " " + DEFAULT_ENTRY_NUMBER);
    appendTrailingElements();
}

void readSettings() {
    ui::LineFile file;
    ui::lfOpen(appState.settingsPath, ui::BF_OPEN_READ, 0, &file);
    char line[MAX_LINE_LENGTH + 1];
    appState.currentSpeed = static_cast<uint32_t>(decimalValue(readLine(&file, line) ? line : ""));
    // A port number outside 1..4 counts as none known.
    const int32_t portNumber = decimalValue(readLine(&file, line) ? line : "");
    appState.portIndex = static_cast<int16_t>(portNumber >= 1 && portNumber <= 4 ? portNumber - 1 : -1);
    copyDialText(appState.dialPrefix, readLine(&file, line) ? line : "");
    copyDialText(appState.dialSuffix, readLine(&file, line) ? line : "");
    while (readLine(&file, line)) {
        ui::String entry(line);
        entry.trim();
        if (!entry.empty()) addEntry(entry);
    }
    appendTrailingElements();
    ui::lfRelease(&file);
}

// Writes the whole file to `path`; false when any write failed.
bool writeSettings(const char* path) {
    ui::LineFile file;
    ui::lfOpen(path, ui::BF_OPEN_WRITE, SAVE_BUFFER_SIZE, &file);
    if (file.file == nullptr) return false;
    char number[16];
    // The usual speed, whatever speed a call runs at now; written as it is
    // read (and shown): a signed number.
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(appState.configuredSpeed)));
    ui::lfWriteLine(number, &file);
    std::snprintf(number, sizeof number, "%d", appState.portIndex + 1);
    ui::lfWriteLine(number, &file);
    ui::lfWriteLine(appState.dialPrefix, &file);
    ui::lfWriteLine(appState.dialSuffix, &file);
    for (uint32_t i = 0; i < entryCount(); ++i) ui::lfWriteLine(entryText(i), &file);
    // The new file is on the disk before it takes the old one's place.
    const bool written = (file.file->flags & (ui::BF_ERROR | ui::BF_EOF)) == 0 && ui::bfCommit(file.file) == 0 &&
                         ui::bfClose(file.file) == 0;
    ui::lfRelease(&file);
    return written;
}

}  // namespace

void loadSettings() {
    createDirectory();
    const ui::String temporary = temporaryPath();
    // A save that stopped between removing the old file and renaming the
    // new one left the complete new file under its temporary name.
    if (!ui::fileExists(appState.settingsPath) && ui::fileExists(temporary.text()))
        pc::dos::renameFile(temporary.text(), appState.settingsPath);
    const bool firstRun = !ui::fileExists(appState.settingsPath);
    if (firstRun) setFirstRunDefaults();
    else readSettings();
    appState.configuredSpeed = appState.currentSpeed;
    if (firstRun) saveSettings();
}

bool saveSettings() {
    const ui::String temporary = temporaryPath();
    ui::deleteIfExists(temporary.text());
    if (!writeSettings(temporary.text())) {
        ui::deleteIfExists(temporary.text());
        return false;
    }
    if (ui::fileExists(appState.settingsPath) && pc::dos::deleteFile(appState.settingsPath) != pc::dos::OK) {
        ui::deleteIfExists(temporary.text());
        return false;
    }
    if (pc::dos::renameFile(temporary.text(), appState.settingsPath) != pc::dos::OK) {
        ui::deleteIfExists(temporary.text());
        return false;
    }
    return true;
}

void saveSettingsOrWarn() {
    if (!saveSettings()) displayWarning("TLYT.TXT could not be saved!  Disk full?  Write-protected?");
}

}  // namespace app
