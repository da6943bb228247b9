#pragma once
// The smart-card reader of the contact-station calibration, as both front ends choose it: the
// simulated printer brings its own reader (StartSimulation installs it); otherwise the PC/SC
// reader picked by the reader option.
#include <memory>
#include <string>

#include "platform/smartcard.h"

namespace halvex {

class InstalledSmartCardReader {
public:
    virtual ~InstalledSmartCardReader() = default;
    virtual SmartCardReader& Reader() = 0;
};

// Makes the PC/SC reader whose name contains readerName (letter case aside; empty: the first
// reader) the current smart-card reader until the returned object is destroyed. Nothing is
// asked of the PC/SC service here: each reader open finds the reader again, so a reader
// plugged in later is found.
std::unique_ptr<InstalledSmartCardReader> InstallPcscSmartCardReader(const std::string& readerName = {});

// The front ends' choice: nothing for a simulated printer, whose simulation installs its own
// reader; otherwise the PC/SC reader readerName picks, as above.
std::unique_ptr<InstalledSmartCardReader> InstallFrontEndReader(bool simulated, const std::string& readerName);

}  // namespace halvex
