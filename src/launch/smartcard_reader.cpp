/*
 * Builds the object that owns a PC/SC reader together with the scope that installs it, so dropping
 * the returned pointer ends both.
 */
#include "launch/smartcard_reader.h"

#include "platform/smartcard_pcsc.h"

namespace halvex {

namespace {

class InstalledPcscReader : public InstalledSmartCardReader {
public:
    explicit InstalledPcscReader(const std::string& readerName) : m_reader(readerName), m_scope(m_reader) {}
    SmartCardReader& Reader() override { return m_reader; }

private:
    // Must stay ahead of m_scope, which is constructed from it and destroyed before it.
    PcscSmartCardReader m_reader;
    ScopedSmartCardReader m_scope;
};

}  // namespace

std::unique_ptr<InstalledSmartCardReader> InstallPcscSmartCardReader(const std::string& readerName) {
    return std::make_unique<InstalledPcscReader>(readerName);
}

std::unique_ptr<InstalledSmartCardReader> InstallFrontEndReader(bool simulated, const std::string& readerName) {
    if (simulated) return nullptr;
    return InstallPcscSmartCardReader(readerName);
}

}  // namespace halvex
