/*
 * Turns parsed command-line options into the surroundings a command runs in. Prepare comes first:
 * it settles the language, then starts a simulated printer or installs a one-entry device list,
 * and hands back a usage status at the first option that conflicts or does not parse. Configure
 * then passes the language, serial and log settings to a page, so it relies on what Prepare
 * stored.
 */
#include "cli/console_session.h"

#include <cstdio>

#include "launch/front_end_options.h"
#include "link/usb_link.h"
#include "platform/text.h"

namespace halvex {

std::string U8(const std::wstring& w) { return WideToUtf8(w); }

void PrintJson(const json& j) { std::printf("%s\n", j.dump(2).c_str()); }

int Usage(const std::string& message) {
    std::fprintf(stderr, "halvex-fix: %s\n", message.c_str());
    return kExitUsage;
}

bool IsSafeCommandField(const std::string& field, bool allowEmpty) {
    if (field.empty()) return allowEmpty;
    // Read as unsigned, so bytes from 0x80 up (UTF-8 text) pass instead of comparing as negative
    // and below 0x20.
    for (unsigned char c : field)
        if (c < 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

Session::~Session() {
    // Null unless Prepare reached the device-path branch. The current enumerator points at
    // m_deviceList, a member, so it must be replaced before the members are destroyed.
    if (m_previousEnumerator) SetCurrentEnumerator(m_previousEnumerator);
}

int Session::Prepare() {
    auto language = LanguageFromOption(m_options.lang);
    if (!language) return Usage("unknown language \"" + m_options.lang + "\" (en, zh-CN, zh-TW)");
    m_language = *language;
    if (m_options.simulate) {
        std::string error;
        m_simulation = StartSimulation(*m_options.simulate, m_options.scenario, &error);
        if (!m_simulation) return Usage(error);
    } else if (!m_options.scenario.empty()) {
        return Usage("--scenario needs --simulate");
    } else {
        m_testClock = StartVirtualTimeForTests();
    }
    if (m_options.device.empty()) return m_options.pid.empty() ? kExitOk : Usage("--pid goes with --device");
    if (m_options.simulate) return Usage("--device and --simulate exclude each other");
    uint32_t pid = 0;
    if (!m_options.pid.empty()) {
        auto parsed = ParseProductId(m_options.pid);
        if (!parsed) return Usage("--pid takes a hexadecimal product ID such as 0x0302");
        pid = *parsed;
    } else {
        pid = ProductIdFromPath(m_options.device);
    }
    // For "/dev/usb/lp0" this gives "lp0". Without a slash, find_last_of returns npos, npos + 1
    // wraps to 0, and the whole text is the name.
    std::string name = m_options.device.substr(m_options.device.find_last_of('/') + 1);
    m_deviceList.Entries().push_back(
        {Format("USB\\VID_%04X&PID_%04X\\", kUsbPrinterVendorId, pid) + name, m_options.device, true});
    m_previousEnumerator = SetCurrentEnumerator(&m_deviceList);
    return kExitOk;
}

void RequestPageStop(void* page) { static_cast<PageBase*>(page)->RequestStop(); }

void Session::Configure(PageBase& page) {
    page.LoadPageLanguage(m_language);
    page.m_strSerial = ToWide(m_options.serial);
    Configure(page.m_FactoryFn);
    m_history.Attach(page);
    // Retry at a prompt of the simulated printer: it has done what the prompt asked.
    if (Simulation* simulation = m_simulation.get())
        page.SetAnswerListener([simulation](const std::wstring& key, MsgAnswer answer) {
            if (answer == MsgAnswer::kRetry) simulation->DoAsPrompted(key);
        });
}

void Session::Configure(CFactoryFn& fn) {
    fn.SetAppInfo(ToWide(PrepareLogFolder(m_options.logDir)), L"HalvexFixTool");
    fn.m_dwLinkLogLevel = static_cast<uint32_t>(m_options.logLevel);
}

}  // namespace halvex
