// DOS paths to host paths: drive letters dropped, backslashes as separators,
// each name looked up as it is, then by the name DOS shows for it (its
// upper-case form or its alias), then case-insensitively.
#include <dirent.h>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace pc::dos {

namespace detail {

namespace {

// DOS paths may use either separator.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of a leading drive ("C:"), 0 when there is none.
size_t driveLength(const std::string& path) {
    // Only an ASCII letter followed by a colon counts as a drive. For example, "C:\\X" gives 2,
    // while "1:" and "C" give 0.
    const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Directory calls need "." where paths use "" for the current directory.
std::string lookupDirectory(const std::string& hostDirectory) {
    return hostDirectory.empty() ? "." : hostDirectory;
}

// The host name in `hostDirectory` that the DOS `name` means; false when none.
bool findName(const std::string& hostDirectory, const std::string& name, std::string& found) {
    // "." and "..", and any name that exists exactly, are taken as given. lstat lets a dangling
    // symbolic link count as existing.
    struct stat info {};
    if (name == "." || name == ".." || lstat(joinHost(hostDirectory, name).c_str(), &info) == 0) {
        found = name;
        return true;
    }
    std::vector<Entry> entries;
    // A name with wildcards is never searched for in the listing. An unreadable directory also
    // means no match.
    if (hasWildcards(name) || !readEntries(lookupDirectory(hostDirectory), entries)) return false;
    const std::string shown = upperAscii(name);
    for (const Entry& entry : entries) {
        // The shown DOS name (its upper-case form or alias) is tried before any case-insensitive
        // host match, so an alias such as PHOTO_~1.JPE finds its file.
        if (entry.dos == shown) {
            found = entry.host;
            return true;
        }
    }
    for (const Entry& entry : entries) {
        if (sameIgnoringCase(entry.host, name)) {
            found = entry.host;
            return true;
        }
    }
    return false;
}

// stat follows symbolic links, so a link to a directory counts as a directory.
bool isDirectory(const std::string& hostPath) {
    struct stat info {};
    return stat(lookupDirectory(hostPath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Names come in readdir order; nameEntries sorts them afterwards.
bool readNames(const std::string& hostDirectory, std::vector<std::string>& names) {
    names.clear();
    DIR* directory = opendir(hostDirectory.c_str());
    if (!directory) return false;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return true;
}

}  // namespace

bool readEntries(const std::string& hostDirectory, std::vector<Entry>& entries) {
    std::vector<std::string> names;
    if (!readNames(hostDirectory, names)) return false;
    entries = nameEntries(std::move(names));
    return true;
}

// For example, "C:\\DIR\\A.TXT" gives "C:\\DIR\\" and "A.TXT", "C:A.TXT" gives "C:" and "A.TXT",
// and "A.TXT" gives "" and "A.TXT".
void splitPath(const std::string& dosPath, std::string& directory, std::string& name) {
    const size_t separator = dosPath.find_last_of("\\/");
    const size_t split = separator == std::string::npos ? driveLength(dosPath) : separator + 1;
    directory = dosPath.substr(0, split);
    name = dosPath.substr(split);
}

// A directory that already ends in '/', such as the root, is not given a second one, so "/" and
// "x" give "/x".
std::string joinHost(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The directory part must exist and be a directory. The last name need not exist, and when no host
// name matches it keeps the program's spelling, so create makes the file under that name.
uint16_t resolve(const char* dosPath, Resolved& resolved) {
    std::string directory;
    splitPath(dosPath ? dosPath : "", directory, resolved.name);
    resolved.directory.clear();
    if (!directory.empty() &&
        (!hostPath(directory.c_str(), resolved.directory) || !isDirectory(resolved.directory)))
        return PATH_NOT_FOUND;
    if (resolved.name.empty()) return FILE_NOT_FOUND;
    if (!findName(resolved.directory, resolved.name, resolved.hostName)) resolved.hostName = resolved.name;
    resolved.host = joinHost(resolved.directory, resolved.hostName);
    // stat follows links, so a dangling link resolves as not existing.
    resolved.exists = stat(resolved.host.c_str(), &resolved.info) == 0;
    return OK;
}

}  // namespace detail

// Any drive letter is dropped. A separator after it starts the walk at "/", and otherwise the walk
// starts from the process's current directory.
bool hostPath(const char* dosPath, std::string& host) {
    using namespace detail;
    const std::string path = dosPath ? dosPath : "";
    size_t at = driveLength(path);
    const bool absolute = at < path.size() && isSeparator(path[at]);
    std::vector<std::string> names;
    while (at < path.size()) {
        const size_t end = path.find_first_of("\\/", at);
        const std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Empty names from repeated or trailing separators are skipped, so "\\A\\\\B\\" walks A
        // then B.
        if (!name.empty()) names.push_back(name);
        at = end == std::string::npos ? path.size() : end + 1;
    }
    std::string current = absolute ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        std::string found;
        const bool exists = findName(current, names[i], found);
        const bool last = i + 1 == names.size();
        // Every name before the last must exist and be a directory; the last may be missing, which
        // lets callers create it.
        if (!last && !exists) return false;
        current = joinHost(current, exists ? found : names[i]);
        if (!last && !isDirectory(current)) return false;
    }
    // An empty result means the current directory and is returned as "."; "C:\\" gives "/".
    host = current.empty() ? "." : current;
    return true;
}

}  // namespace pc::dos
