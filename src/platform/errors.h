#pragma once
// Result codes: 32-bit, 0 for success. Transport and system failures keep the Windows
// error numbers the rest of the system (status texts, pages) knows them by.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace halvex {

using Result = uint32_t;

enum : Result {
    kOk = 0,
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrInvalidData = 13,  // a reply that cannot be read as the answer it should be
    kErrBadLength = 24,
    kErrGenFailure = 31,
    kErrNotSupported = 50,
    kErrInvalidParameter = 87,
    kErrFileExists = 80,  // a file that must not be replaced is there already
    kErrOpenFailed = 110,
    kErrOperationAborted = 995,
    kErrIoIncomplete = 996,
    kErrIoPending = 997,
    kErrLockFailed = 167,       // the cross-process lock of the printer could not be taken
    kErrMessageNotFound = 317,  // the system has no message text for a code
    kErrDeviceNotConnected = 1167,
    kErrCancelled = 1223,
    kErrNoLink = 1911,
    kErrPrinterNotFound = 3012,
};

// Steps that go on after a failure keep the first one: NoteFailure records r in *first unless
// an earlier step failed, and gives r back; FirstFailure picks it from results in order.
inline Result NoteFailure(Result* first, Result r) {
    if (*first == kOk) *first = r;
    return r;
}
inline Result FirstFailure(std::initializer_list<Result> results) {
    Result first = kOk;
    for (Result r : results) NoteFailure(&first, r);
    return first;
}

// Maps an errno value from a failed system call onto the Windows error number it stands for.
Result ResultFromErrno(int err);

// The system's message text for code as a Windows error number, without a final "\r\n".
// Returns 0 and sets text when found; otherwise returns the system's error (usually
// kErrMessageNotFound) and leaves text unchanged. Off Windows a fixed table of the error
// numbers this tool produces stands in for the system's message table.
Result SystemErrorText(uint32_t code, std::string& text);

}  // namespace halvex
