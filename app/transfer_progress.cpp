// The ZModem progress window.
#include "app/transfer_progress.h"

#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "ui/popup.h"
#include "ui/strings.h"

namespace app {

namespace {

// Turns the engine's elapsed ticks into seconds: 91 ticks give about 5.0 s.
constexpr double TICKS_PER_SECOND = 18.206481481481482;
// Before this much time the rate says nothing yet.
constexpr double FIRST_SECONDS = 0.4;
// The labels end just left of this column. The "0" drawn after "transferred:" and "corrections:"
// sits at this column and is overwritten by the first value.
constexpr int VALUE_COLUMN = 15;

// Each value is padded or cut to its width, so a shorter value overwrites
// a longer one.
constexpr int NAME_COLUMNS = 16;
constexpr int SIZE_COLUMNS = 12;
constexpr int TRANSFERRED_COLUMNS = 17;
constexpr int TIME_COLUMNS = 10;
constexpr int THROUGHPUT_COLUMNS = 12;

// Null while no window is open, including when opening failed. The hook and closeProgressWindow
// both check it, so they do nothing then.
ui::FramedWindow* progressWindow = nullptr;

// The count with a comma every three digits.
std::string groupedCount(uint32_t value) {
    std::string digits = std::to_string(value);
    // Commas go in from the right end, so the earlier insert points stay valid: "1234567" gets one
    // at 4 ("1234,567"), then at 1 ("1,234,567"), and stops at -2.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

void writeValue(int row, const std::string& text, int width) {
    ui::writeText(progressWindow, ui::paddedTo(text.c_str(), width).text(), VALUE_COLUMN, row, 0);
}

}  // namespace

ProgressTexts progressTexts(uint32_t fileSize, uint32_t transferred, uint32_t elapsedTicks) {
    ProgressTexts texts;
    const double seconds = elapsedTicks / TICKS_PER_SECOND;
    const bool rateKnown = seconds > FIRST_SECONDS;
    // The FIRST_SECONDS guard also keeps zero ticks from dividing by zero. For example, 18206
    // bytes in 182 ticks is about 10.0 s, giving about 1821 cps.
    const double rate = rateKnown ? transferred / seconds : 0.0;
    if (rateKnown) {
        texts.throughputShown = true;
        texts.throughput = std::to_string(static_cast<uint64_t>(rate)) + "cps";
    }
    texts.transferred = groupedCount(transferred);
    if (fileSize > 0) {
        texts.sizeShown = true;
        texts.size = groupedCount(fileSize);
        // With rateKnown, a non-zero transferred means rate is above zero, so the division below
        // is never by zero.
        if (rateKnown && transferred > 0) {
            // A file that grew beyond its announced size has no time left.
            const double remaining = fileSize > transferred ? static_cast<double>(fileSize - transferred) : 0.0;
            // Seconds left, for example 90000 bytes at 1500 cps give 60, shown as "1:00".
            const auto left = static_cast<uint64_t>(std::round(remaining / rate));
            char time[32];
            std::snprintf(time, sizeof time, "%llu:%02llu", static_cast<unsigned long long>(left / 60),
                          static_cast<unsigned long long>(left % 60));
            texts.timeShown = true;
            texts.timeLeft = time;
            // Widened to 64 bits so that transferred * 100 cannot overflow. A file past its
            // announced size shows more than 100%.
            const uint64_t percent = static_cast<uint64_t>(transferred) * 100 / fileSize;
            texts.transferred += " (" + std::to_string(percent) + "%)";
        }
    }
    return texts;
}

void openProgressWindow(bool upload) {
    progressWindow = ui::openFramedWindow(appState.terminalWindow, 70, 1, 31, 6, TRANSFER_ATTRIBUTE, nullptr);
    if (progressWindow == nullptr) return;
    static const struct {
        const char* text;
        int column, row;
    } labels[] = {{"size:", 9, 2},
                  {"transferred: 0", 2, 3},
                  {"time left:", 4, 4},
                  {"throughput:", 3, 5},
                  {"corrections: 0", 2, 6}};
    // Both texts are 13 characters, so they end at the same column as the labels.
    ui::writeText(progressWindow, upload ? "   send file:" : "receive file:", 1, 1, 0);
    for (const auto& label : labels) ui::writeText(progressWindow, label.text, label.column, label.row, 0);
}

void closeProgressWindow() {
    if (progressWindow == nullptr) return;
    ui::closeFramedWindow(progressWindow);
    ui::destroyWindow(progressWindow, true);
    // Cleared so later hook calls draw nothing and a second close returns at once.
    progressWindow = nullptr;
}

void progressHook(transfer::transferHandle handle, bool, bool) {
    if (progressWindow == nullptr) return;
    char name[13];
    writeValue(1, transfer::getFileName(handle, name), NAME_COLUMNS);
    ui::writeText(progressWindow, std::to_string(transfer::getErrorCount(handle)).c_str(), VALUE_COLUMN, 6, 0);

    const ProgressTexts texts = progressTexts(transfer::getFileSize(handle), transfer::getBytesTransferred(handle),
                                              transfer::getElapsedTicks(handle));
    // A row whose flag is false keeps its last text. The transferred row is always rewritten.
    if (texts.throughputShown) writeValue(5, texts.throughput, THROUGHPUT_COLUMNS);
    if (texts.sizeShown) writeValue(2, texts.size, SIZE_COLUMNS);
    if (texts.timeShown) writeValue(4, texts.timeLeft, TIME_COLUMNS);
    writeValue(3, texts.transferred, TRANSFERRED_COLUMNS);
}

}  // namespace app
