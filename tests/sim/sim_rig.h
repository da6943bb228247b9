#pragma once
// A simulated printer in this process with a command object connected to it, on a virtual
// clock, so every busy wait and task duration passes at once.
#include <string>
#include <vector>

#include "link/usb_link.h"
#include "platform/clock.h"
#include "protocol/hlx_cmd.h"
#include "sim/device.h"

namespace halvex::test {

class SimRig {
public:
    explicit SimRig(const SimScenario& scenario = SimScenario::ForModel(4)) : printer(env.Add(scenario)) {
        link.m_szSymbolicLink = printer.DevicePath();
        openResult = link.CreatePipes();
        cmd.m_pUsbLink = &link;
    }

    Result Do(const char* mnemonic, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
              const char* a4 = nullptr) {
        return cmd.DoCommand(mnemonic, a1, a2, a3, a4);
    }
    Result Upload(const char* mnemonic, const std::vector<uint8_t>& data, const char* a1, const char* a2 = nullptr,
                  const char* a3 = nullptr, const char* a4 = nullptr) {
        return cmd.DoCommand(mnemonic, a1, a2, a3, a4, data.data(), static_cast<uint32_t>(data.size()));
    }
    std::string Text() const { return cmd.ReplyText(); }
    int32_t Value() const { return cmd.GetResponseValue(); }
    std::vector<uint8_t> Reply() const {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        cmd.GetResponse(&bytes, &length);
        return std::vector<uint8_t>(bytes, bytes + length);
    }
    // The frames the printer received since the last call.
    std::vector<std::string> TakeFrames() {
        std::vector<std::string> texts = printer.FrameTexts();
        printer.ClearLog();
        return texts;
    }

    VirtualClock clock{1000000};
    ScopedClock scoped{clock};
    SimEnvironment env;
    SimPrinter& printer;
    CUsbLink link;
    CHlxCmd cmd;
    Result openResult = kOk;
};

inline SimScenario ScenarioFor(int model) { return SimScenario::ForModel(model); }

}  // namespace halvex::test
