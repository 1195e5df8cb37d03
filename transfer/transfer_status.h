// The status codes of the transfer engine (texts in the library's table;
// the last three have none and never reach the front end).
#pragma once
#include "comms/status.h"

namespace transfer {

using comms::StatusCode;

enum : StatusCode {
    ST_FILE_NOT_FOUND = 2,
    ST_DISK_FULL = 101,
    ST_FILE_NOT_OPEN = 103,
    ST_CANCEL = 9902,
    ST_DIRECTORY_NOT_FOUND = 9905,
    ST_NO_MATCHING_FILES = 9906,
    ST_LONG_PACKET = 9907,
    ST_END_OF_FILE = 9908,
    ST_BAD_CRC = 9915,
    ST_NO_SEND_SPEC = 9916,
    ST_FILE_REJECTED = 9919,  // a received file's name or path may not be created
    ST_TOO_MANY_ERRORS = 9920,
    ST_GOT_CRCE = 9925,
    ST_GOT_CRCW = 9926,
    ST_GOT_CRCQ = 9927,
    ST_GOT_CRCG = 9928,
    ST_GARBAGE = 9929,
    ST_SKIP_FILE = 9930,
    ST_NO_LOCAL_FILE = 9932,
    ST_NO_OVERWRITE = 9933,
    ST_NO_HANDSHAKE = 9934,
    ST_RING_TOO_SMALL = 9936,
    ST_HEADER_READY = 9937,
    ST_HUNTING = 9938,
};

}  // namespace transfer
