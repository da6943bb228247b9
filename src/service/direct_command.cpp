// Waiting while the printer is busy, as every simple page button does before its command.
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

}  // namespace halvex
