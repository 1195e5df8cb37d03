// DOS find-first / find-next: the entries of one directory whose DOS names
// match a wildcard pattern, selected by attributes, in a stable order.
#include <cstring>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc::dos {

using namespace detail;

namespace {

// The directory listed last: a search goes on through the same listing, so
// that a long directory is read once per search, not once per entry.
struct Listing {
    bool valid = false;
    std::string directory;
    std::vector<Entry> entries;  // "." and ".." first, except in the root
};
Listing listing;

bool isRoot(const std::string& hostDirectory) {
    struct stat self {}, parent {};
    return stat(joinHost(hostDirectory, ".").c_str(), &self) == 0 &&
           stat(joinHost(hostDirectory, "..").c_str(), &parent) == 0 && self.st_dev == parent.st_dev &&
           self.st_ino == parent.st_ino;
}

bool readListing(const std::string& hostDirectory) {
    listing.valid = false;
    std::vector<Entry> entries;
    if (!readEntries(hostDirectory.empty() ? "." : hostDirectory, entries)) return false;
    listing.entries.clear();
    if (!isRoot(hostDirectory)) listing.entries = {{".", "."}, {"..", ".."}};
    listing.entries.insert(listing.entries.end(), entries.begin(), entries.end());
    listing.directory = hostDirectory;
    listing.valid = true;
    return true;
}

uint16_t search(FindData& found) {
    // No volume labels here: a search for the label alone finds nothing.
    if (found.searchAttributes == ATTR_VOLUME) return NO_MORE_FILES;
    const std::string form = patternForm(found.pattern);
    const bool plainName = !hasWildcards(found.pattern);
    const uint8_t selective = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
    for (uint32_t i = found.nextIndex; i < listing.entries.size(); ++i) {
        const Entry& entry = listing.entries[i];
        if (!matchesForm(form, entry.dos) && !(plainName && sameIgnoringCase(entry.host, found.pattern))) continue;
        struct stat info {};
        if (stat(joinHost(found.directory, entry.host).c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
        const uint8_t attributes = attributesOf(entry.host, info);
        if (attributes & selective & ~found.searchAttributes) continue;
        found.attributes = attributes;
        dosStamp(info.st_mtime, found.date, found.time);
        found.size = S_ISDIR(info.st_mode) ? 0
                     : info.st_size > 0xFFFFFFFF ? 0xFFFFFFFF
                                                 : static_cast<uint32_t>(info.st_size);
        std::memset(found.name, 0, sizeof found.name);
        std::memcpy(found.name, entry.dos.data(), std::min(entry.dos.size(), sizeof found.name - 1));
        found.nextIndex = i + 1;
        return OK;
    }
    found.nextIndex = static_cast<uint32_t>(listing.entries.size());
    return NO_MORE_FILES;
}

}  // namespace

uint16_t findFirst(const char* pattern, uint8_t attributes, FindData& found) {
    machinePoint(Activity::Work);
    std::string directory, hostDirectory;
    splitPath(pattern ? pattern : "", directory, found.pattern);
    if (!directory.empty() && !hostPath(directory.c_str(), hostDirectory)) return result(PATH_NOT_FOUND);
    found.directory = hostDirectory;
    found.searchAttributes = attributes;
    found.nextIndex = 0;
    if (!readListing(hostDirectory)) return result(PATH_NOT_FOUND);
    return result(search(found));
}

uint16_t findNext(FindData& found) {
    machinePoint(Activity::Work);
    if (found.pattern.empty()) return result(NO_MORE_FILES);
    if ((!listing.valid || listing.directory != found.directory) && !readListing(found.directory))
        return result(NO_MORE_FILES);
    return result(search(found));
}

}  // namespace pc::dos
