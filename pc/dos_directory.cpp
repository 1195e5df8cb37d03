// DOS directory services: delete, rename, attributes, the current directory
// and the free space of its drive.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc::dos {

using namespace detail;

namespace {

// An existing file or directory named by `path`.
uint16_t resolveExisting(const char* path, Resolved& target) {
    // Resolve errors pass through unchanged; a path that resolves to a missing name becomes
    // FILE_NOT_FOUND.
    if (uint16_t error = resolve(path, target)) return error;
    return target.exists ? OK : FILE_NOT_FOUND;
}

// The destination can already exist only when it resolved to the source's own inode. That happens
// when findName matched it by DOS name or by case. The file is then renamed to the spelling the
// program gave (to.name). A different existing file refuses the rename, because a DOS rename never
// replaces.
uint16_t moveFile(const Resolved& from, const Resolved& to) {
    std::string destination = to.host;
    if (to.exists) {
        // The same file under another spelling: a change of case.
        if (to.info.st_dev != from.info.st_dev || to.info.st_ino != from.info.st_ino) return ACCESS_DENIED;
        destination = joinHost(to.directory, to.name);
        if (destination == from.host) return OK;
    }
    // RENAME_NOREPLACE makes the no-replace check part of the rename itself. The flag is dropped
    // when the destination is the source file. EEXIST maps to ACCESS_DENIED.
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, destination.c_str(), to.exists ? 0 : RENAME_NOREPLACE) == 0)
        return OK;
    if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? uint16_t(ACCESS_DENIED) : errorFromErrno(errno);
    // A file system without the no-replace rename.
    struct stat info {};
    if (!to.exists && lstat(destination.c_str(), &info) == 0) return ACCESS_DENIED;
    return std::rename(from.host.c_str(), destination.c_str()) == 0 ? uint16_t(OK) : errorFromErrno(errno);
}

// The directory's entries reach the disk, a rename among them.
void syncDirectory(const std::string& directory) {
    // Failures here are ignored, since the rename has already succeeded.
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

uint16_t deleteFile(const char* path) {
    machinePoint(Activity::Work);
    Resolved target;
    if (uint16_t error = resolveExisting(path, target)) return result(error);
    // Only regular, writable files are deleted; directories and read-only files give
    // ACCESS_DENIED.
    if (!S_ISREG(target.info.st_mode) || isReadOnly(target.info)) return result(ACCESS_DENIED);
    return result(unlink(target.host.c_str()) == 0 ? uint16_t(OK) : errorFromErrno(errno));
}

uint16_t renameFile(const char* from, const char* to) {
    machinePoint(Activity::Work);
    Resolved source, destination;
    if (uint16_t error = resolveExisting(from, source)) return result(error);
    // Any destination failure, including an empty last name, is reported as PATH_NOT_FOUND, and
    // wildcard renames are refused.
    if (resolve(to, destination) != OK || hasWildcards(destination.name)) return result(PATH_NOT_FOUND);
    const uint16_t error = moveFile(source, destination);
    // Only the destination's directory is synced after a successful move.
    if (error == OK) syncDirectory(destination.directory);
    return result(error);
}

uint16_t getAttributes(const char* path, uint8_t& attributes) {
    machinePoint(Activity::Work);
    Resolved target;
    if (uint16_t error = resolveExisting(path, target)) return result(error);
    attributes = attributesOf(target.hostName, target.info);
    return OK;
}

char currentDrive() {
    machinePoint(Activity::Work);
    return 'C';
}

uint16_t getCurrentDirectory(std::string& directory) {
    machinePoint(Activity::Work);
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return result(PATH_NOT_FOUND);
    // The leading slash is dropped and slashes become backslashes. For example, /home/x becomes
    // home\x, and / becomes an empty string.
    directory = buffer[0] == '/' ? buffer + 1 : buffer;
    for (char& c : directory)
        if (c == '/') c = '\\';
    return OK;
}

uint16_t setCurrentDirectory(const char* path) {
    machinePoint(Activity::Work);
    std::string host;
    struct stat info {};
    // Null, empty, unresolvable and non-directory paths all give PATH_NOT_FOUND. chdir changes the
    // process-wide directory, which "" means in resolve and "." means in freeDiskSpace.
    if (!path || !*path || !hostPath(path, host) || stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        chdir(host.c_str()) != 0)
        return result(PATH_NOT_FOUND);
    return OK;
}

uint16_t freeDiskSpace(uint32_t& bytes) {
    machinePoint(Activity::Work);
    struct statvfs disk {};
    // This measures the file system of the current directory, whatever drive letter DOS asked
    // about.
    if (statvfs(".", &disk) != 0) return result(INVALID_DRIVE);
    // f_bavail counts the blocks available to unprivileged users, and f_frsize is the block size.
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    // The result is capped at 0x7FFFFFFF. For example, 10 GiB free reports 2147483647.
    bytes = free > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(free);
    return OK;
}

}  // namespace pc::dos
