// DOS files by handle over host file descriptors.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc::dos {

using namespace detail;

namespace {

// Handles 0-4 belong to the standard devices; files get 5 and up, as many as
// a FILES=40 configuration gives.
constexpr Handle FIRST_FILE_HANDLE = 5;
// The table holds handles 0 to 39, but slots 0-4 are never filled, so at most 35 files are open at
// once.
constexpr Handle HANDLE_COUNT = 40;

// fd -1 marks a free slot. access keeps the DOS access code that readFile and writeFile check.
struct OpenFile {
    int fd = -1;
    uint8_t access = OPEN_READ;
};
// Indexed directly by handle and shared by every function here; resetDos frees all slots.
OpenFile files[HANDLE_COUNT];

// Takes the lowest free slot from FIRST_FILE_HANDLE up, so a closed handle is the next one reused.
bool freeHandle(Handle& handle) {
    for (Handle h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; ++h) {
        if (files[h].fd < 0) {
            handle = h;
            return true;
        }
    }
    return false;
}

// Handles past the table and free slots give nullptr, which callers turn into INVALID_HANDLE.
// Handles 0-4 always give nullptr here.
OpenFile* fileOf(Handle handle) {
    return handle < HANDLE_COUNT && files[handle].fd >= 0 ? &files[handle] : nullptr;
}

// Opens `host` (with O_NONBLOCK so that a FIFO cannot hang us) and takes a
// handle for it. Only regular files are files to DOS.
uint16_t openHost(const std::string& host, int flags, uint8_t access, Handle& handle) {
    // The slot is found before open, so a full table opens no descriptor.
    Handle slot = 0;
    if (!freeHandle(slot)) return TOO_MANY_OPEN_FILES;
    // A file is written only under its own name, never through a symbolic
    // link that stands in its place.
    if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
    // 0666 applies only when O_CREAT makes a new file, and the process umask still reduces it.
    const int fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    // EISDIR (a directory opened for writing) and ELOOP (O_NOFOLLOW met a symbolic link) both
    // become ACCESS_DENIED. Without this, errorFromErrno would turn ELOOP into PATH_NOT_FOUND.
    if (fd < 0) return errno == EISDIR || errno == ELOOP ? uint16_t(ACCESS_DENIED) : errorFromErrno(errno);
    struct stat info {};
    // fstat checks the object actually opened, so a path replaced between resolve and open is
    // still checked.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ACCESS_DENIED;
    }
    // Non-blocking mode was needed only for open; clearing it lets later reads and writes wait
    // normally.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    files[slot].fd = fd;
    files[slot].access = access;
    handle = slot;
    return OK;
}

// mustBeNew selects O_EXCL for createNewFile, while createFile uses O_TRUNC to empty an existing
// file.
uint16_t create(const char* path, uint8_t attributes, bool mustBeNew, Handle& handle) {
    if (attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) return ACCESS_DENIED;
    Resolved target;
    // FILE_NOT_FOUND from resolve means the path has no last name, which DOS reports for create as
    // PATH_NOT_FOUND.
    if (uint16_t error = resolve(path, target)) return error == FILE_NOT_FOUND ? uint16_t(PATH_NOT_FOUND) : error;
    if (hasWildcards(target.name)) return PATH_NOT_FOUND;
    if (target.exists) {
        if (mustBeNew) return FILE_EXISTS;
        // An existing read-only file or non-file is refused before O_TRUNC could empty it.
        if (!S_ISREG(target.info.st_mode) || isReadOnly(target.info)) return ACCESS_DENIED;
    }
    const int flags = O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC);
    if (uint16_t error = openHost(target.host, flags, OPEN_READ_WRITE, handle)) return error;
    // The handle stays writable; the file itself becomes read-only.
    if (attributes & ATTR_READ_ONLY) {
        struct stat info {};
        // Masking with 07555 clears the three write bits. The descriptor keeps write access
        // because permissions are checked only at open.
        if (fstat(files[handle].fd, &info) == 0) fchmod(files[handle].fd, info.st_mode & 07555);
    }
    return OK;
}

}  // namespace

uint16_t openFile(const char* path, uint8_t mode, Handle& handle) {
    machinePoint(Activity::Work);
    // Only the low three bits choose access; the higher bits of mode are ignored.
    const uint8_t access = mode & 7;
    if (access > OPEN_READ_WRITE) return result(INVALID_ACCESS);
    Resolved target;
    if (uint16_t error = resolve(path, target)) return result(error);
    if (!target.exists) return result(FILE_NOT_FOUND);
    if (S_ISDIR(target.info.st_mode)) return result(ACCESS_DENIED);
    // A read-only file opens for reading only.
    if (access != OPEN_READ && isReadOnly(target.info)) return result(ACCESS_DENIED);
    const int flags = access == OPEN_READ ? O_RDONLY : access == OPEN_WRITE ? O_WRONLY : O_RDWR;
    return result(openHost(target.host, flags, access, handle));
}

uint16_t createFile(const char* path, uint8_t attributes, Handle& handle) {
    machinePoint(Activity::Work);
    return result(create(path, attributes, false, handle));
}

uint16_t createNewFile(const char* path, uint8_t attributes, Handle& handle) {
    machinePoint(Activity::Work);
    return result(create(path, attributes, true, handle));
}

// Reads until count bytes arrive or end of file, retrying on EINTR. A short count at end of file
// still returns OK, so callers must check done.
uint16_t readFile(Handle handle, void* buffer, uint16_t count, uint16_t& done) {
    machinePoint(Activity::Work);
    done = 0;
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    if (file->access == OPEN_WRITE) return result(ACCESS_DENIED);
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t got = read(file->fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result(errorFromErrno(errno));
        if (got == 0) break;
        // done + got never exceeds count, so it fits in 16 bits.
        done = static_cast<uint16_t>(done + got);
    }
    return OK;
}

uint16_t writeFile(Handle handle, const void* data, uint16_t count, uint16_t& done) {
    machinePoint(Activity::Work);
    done = 0;
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    if (file->access == OPEN_READ) return result(ACCESS_DENIED);
    // A zero-byte write sets the file length to the current position, truncating the file or
    // extending it if the position is past the end.
    if (count == 0) {
        const off_t position = lseek(file->fd, 0, SEEK_CUR);
        if (position < 0 || ftruncate(file->fd, position) != 0) return result(errorFromErrno(errno));
        return OK;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (done < count) {
        const ssize_t put = write(file->fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A full disk is a short write, which DOS reports as success.
        if (put < 0 && errorFromErrno(errno) == DISK_FULL) break;
        if (put < 0) return result(errorFromErrno(errno));
        if (put == 0) break;
        done = static_cast<uint16_t>(done + put);
    }
    return OK;
}

// origin selects the base position: the start, the current position or the file size. offset is
// signed and is added to that base.
uint16_t seekFile(Handle handle, int32_t offset, uint8_t origin, uint32_t& position) {
    machinePoint(Activity::Work);
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    int64_t base = 0;
    if (origin == SEEK_FROM_CURRENT) {
        // A failed lseek or fstat leaves base at -1 with errno set, and the check below reports
        // it.
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (origin == SEEK_FROM_END) {
        struct stat info {};
        base = fstat(file->fd, &info) == 0 ? info.st_size : -1;
    } else if (origin != SEEK_FROM_START) {
        return result(INVALID_FUNCTION);
    }
    if (base < 0) return result(errorFromErrno(errno));
    // DOS file positions are unsigned 32-bit; a seek outside them is refused
    // rather than wrapped, so a later write cannot grow the file to 4 GiB.
    const int64_t target = base + offset;
    // For example, base 100 with offset -200 gives -100 and is refused; the position is left where
    // it was.
    if (target < 0 || target > int64_t(UINT32_MAX)) return result(INVALID_FUNCTION);
    if (lseek(file->fd, target, SEEK_SET) < 0) return result(errorFromErrno(errno));
    position = static_cast<uint32_t>(target);
    return OK;
}

uint16_t closeFile(Handle handle) {
    machinePoint(Activity::Work);
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    // The slot is freed whatever close returns.
    close(file->fd);
    file->fd = -1;
    return OK;
}

uint16_t commitFile(Handle handle) {
    machinePoint(Activity::Work);
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    // Success returns OK directly, and only a failure is recorded as the last error.
    return fsync(file->fd) == 0 ? uint16_t(OK) : result(errorFromErrno(errno));
}

uint16_t getFileDateTime(Handle handle, uint16_t& date, uint16_t& time) {
    machinePoint(Activity::Work);
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    struct stat info {};
    if (fstat(file->fd, &info) != 0) return result(errorFromErrno(errno));
    // The modification time is clamped to the DOS range by dosStamp.
    dosStamp(info.st_mtime, date, time);
    return OK;
}

uint16_t setFileDateTime(Handle handle, uint16_t date, uint16_t time) {
    machinePoint(Activity::Work);
    OpenFile* file = fileOf(handle);
    if (!file) return result(INVALID_HANDLE);
    // times[0] (access time) is left unchanged by UTIME_OMIT. times[1] (modification time) gets
    // whole seconds, with tv_nsec 0.
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = hostTime(date, time);
    if (futimens(file->fd, times) != 0) return result(errorFromErrno(errno));
    return OK;
}

// Closes every open descriptor and clears the last error, returning the module to its starting
// state.
void resetDos() {
    for (OpenFile& file : files) {
        if (file.fd >= 0) close(file.fd);
        file.fd = -1;
    }
    resetLastError();
}

}  // namespace pc::dos
