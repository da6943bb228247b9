/*
 * Maps errno values with a single switch in which several values share one result.
 */
#include "platform/errors.h"

#include <cerrno>

namespace halvex {

Result ResultFromErrno(int err) {
    switch (err) {
    case 0: return kOk;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EEXIST: return kErrFileExists;
    case EACCES:
    case EPERM: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case ENOMEM: return kErrNotEnoughMemory;
    case EINVAL:
    case EFAULT: return kErrInvalidParameter;
    case EIO: return kErrGenFailure;
    case ENODEV:
    case ENXIO:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
        return kErrDeviceNotConnected;
    // A non-blocking call that finds nothing ready is reported like a time-out.
    case ETIMEDOUT:
    case EAGAIN: return kErrIoIncomplete;
    case ECANCELED:
    case EINTR: return kErrOperationAborted;
    case ENOTTY:
    case EOPNOTSUPP: return kErrNotSupported;
    // An errno without its own case is still a failure, never kOk.
    default: return kErrGenFailure;
    }
}

}  // namespace halvex
