#include "app/own_files.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/operations.h"
#include "comms/text_support.h"

namespace app {

namespace {

// The settings file, the one a save writes first, the manual and the capture.
constexpr const char* OWN_FILES[] = {"TLYT.TXT", "TLYT.NEW", "TLYT.DOC", CAPTURE_FILE_NAME};

// The names refused since the last notice.
std::vector<std::string> refused;

}  // namespace

bool acceptHostFile(transfer::transferHandle handle) {
    const transfer::TransferRecord& r = transfer::recordOf(handle);
    char directory[transfer::RECEIVE_DIR_SIZE + 1];
    comms::dirWithSeparator(r.receiveDir, directory);
    const size_t prefix = std::strlen(directory);
    if (std::strncmp(r.fileName, directory, prefix) != 0) return true;
    const char* name = r.fileName + prefix;
    for (const char* own : OWN_FILES) {
        if (strcasecmp(name, own) == 0) {
            refused.emplace_back(name);
            return false;
        }
    }
    return true;
}

void showRefusedFiles() {
    for (const std::string& name : refused) {
        const std::string text = "The host's file " + name + " was refused: Tallyterm keeps its own file under that name.";
        displayWarning(text.c_str());
    }
    refused.clear();
}

}  // namespace app
