// Fuzz target: the ZModem receiver against a hostile sender. The first input
// byte picks the receiver's options (bit 0: keep the sender's paths, bit 1:
// resume files); the rest is the sender's side of the conversation (see
// conversation.h): headers, subpackets, ZFILE information with any names,
// sizes and dates. Files go to IN\DOWNLOAD below a fresh temporary directory
// that also holds OLD.TXT, a file a resume may continue; anything made
// outside the download directory is a finding.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos.h"
#include "transfer/file_hooks.h"
#include "transfer/fuzz/conversation.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_receiver.h"

namespace {

namespace fs = std::filesystem;

constexpr char DOWNLOAD_DIR[] = "IN/DOWNLOAD";
constexpr char RECEIVE_DIR[] = "IN\\DOWNLOAD";
// OLD.TXT: 1000 bytes dated 2024-01-01 00:00:00 (octal 14544400200).
constexpr size_t OLD_SIZE = 1000;
constexpr uint32_t OLD_TIME = 1704067200;

void makeOldFile() {
    std::ofstream(std::string(DOWNLOAD_DIR) + "/OLD.TXT", std::ios::binary) << std::string(OLD_SIZE, 'o');
    pc::dos::Handle file = 0;
    if (pc::dos::openFile("IN\\DOWNLOAD\\OLD.TXT", pc::dos::OPEN_READ_WRITE, file) != pc::dos::OK) std::abort();
    const uint32_t stamp = transfer::unixToDosTime(OLD_TIME);
    pc::dos::setFileDateTime(file, static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp));
    pc::dos::closeFile(file);
}

// Everything in `root` must be IN, the download directory, or below it.
void checkNothingEscaped(const std::string& root) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (relative == "IN" || relative == DOWNLOAD_DIR ||
            relative.rfind(std::string(DOWNLOAD_DIR) + "/", 0) == 0) {
            continue;
        }
        std::fprintf(stderr, "received file outside the download directory: %s\n", relative.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    transfer::ZmodemRig rig(transfer::fuzz::IDLE_STEP_MICROS);
    if (!rig.ready()) std::abort();
    fs::create_directories(DOWNLOAD_DIR);
    makeOldFile();
    if (data[0] & 1) rig.record().transferOptions |= transfer::XFER_KEEP_PATH;
    if (data[0] & 2) rig.handle->resumeFiles = 1;
    transfer::setReceiveDir(rig.handle, RECEIVE_DIR);

    transfer::fuzz::Conversation sender(data + 1, size - 1);
    transfer::receiverStart(rig.handle);
    rig.runReceiver([&](const transfer::wire::Frame& f) { sender(rig, f); }, transfer::fuzz::STEP_LIMIT);
    // A file left open is written out and closed, as the rig would, before
    // the directory is looked over.
    if (rig.record().fileOpen) transfer::closeReceivedFile(rig.handle);
    checkNothingEscaped(rig.dir());
    return 0;
}
