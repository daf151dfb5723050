#include "serial/posix/Errors.h"

#include <cerrno>
#include <cstring>

namespace PosixSerial {

TComPortFailure FailureOf(TStep step, int err) {
    switch (step) {
    case TStep::LookUp:
        // A path we may not look at is someone else's port.
        return err == EACCES || err == EPERM ? TComPortFailure::PortHeld : TComPortFailure::NoSuchPort;
    case TStep::Open:
        // EBUSY: exclusive mode set by another program (we are not root).
        if (err == EACCES || err == EPERM || err == EBUSY) return TComPortFailure::PortHeld;
        if (err == ENOENT || err == ENXIO || err == ENODEV) return TComPortFailure::NoSuchPort;
        return TComPortFailure::OpenFailed;
    case TStep::LineSettings: return TComPortFailure::LineSettingsRefused;
    case TStep::DiscardInput: return TComPortFailure::DiscardFailed;
    case TStep::Write: return TComPortFailure::WriteFailed;
    }
    return TComPortFailure::OpenFailed;
}

std::string SystemWords(int err) { return std::strerror(err); }

void RaiseErrno(TStep step, const std::string& port, int err) { Raise(FailureOf(step, err), port, SystemWords(err)); }

} // namespace PosixSerial
