// The pattern of every simple page button: open, wait while busy, one command, close.
#include "platform/clock.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

Result CFactoryFn::WaitWhileBusy(uint8_t all) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    while (IsPrinterBusy(all)) {
        if (clock.Now() - start >= kBusyWaitLimitMs) return kErrIoIncomplete;
        clock.Sleep(kBusyPollMs);
    }
    return kOk;
}

Result CFactoryFn::RunDirectCommand(const Command& command, Result* openResult) {
    Result open = OpenUsbConnection();
    if (openResult) *openResult = open;
    if (open != kOk) return open;
    Result result = WaitWhileBusy();
    if (result == kOk) result = m_pCmd->DoCommand(command);
    CloseUsbConnection();
    return result;
}

}  // namespace halvex
