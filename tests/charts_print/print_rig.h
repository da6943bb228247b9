#pragma once
// A service object printing on a simulated printer on the virtual clock, with every byte it
// writes kept, so tests see the uploads' data as well as the frames the printer answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "service/factory_fn.h"
#include "sim/device.h"
#include "support/test_support.h"

namespace halvex::test {

using Bytes = std::vector<uint8_t>;

// A connection to the simulated printer that keeps a copy of every byte written to it.
class WireTapIo : public DeviceIo {
public:
    WireTapIo(std::shared_ptr<SimPrinter> printer, std::shared_ptr<Bytes> wire)
        : m_inner(std::move(printer)), m_wire(std::move(wire)) {}
    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override {
        Result r = m_inner.Write(data, len, written, timeoutMs);
        m_wire->insert(m_wire->end(), data, data + *written);
        return r;
    }
    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        return m_inner.Read(buffer, len, read, timeoutMs);
    }
    void Cancel() override { m_inner.Cancel(); }
    DroppedInput DiscardInput(uint32_t waitMs) override { return m_inner.DiscardInput(waitMs); }

private:
    SimDeviceIo m_inner;
    std::shared_ptr<Bytes> m_wire;
};

// One frame as it went over the wire, with its data phase (empty when none followed).
struct WireFrame {
    std::string text;
    Bytes data;
    bool hasData = false;
    uint64_t time = 0;
    std::string reply;
};

// Splits the bytes written into frames and data phases, guided by the printer's own record
// of which frames it accepted a data phase for.
inline std::vector<WireFrame> SplitWire(const Bytes& wire, const std::vector<SimFrameRecord>& records) {
    std::vector<WireFrame> frames;
    size_t at = 0;
    for (const SimFrameRecord& record : records) {
        WireFrame frame;
        if (at >= wire.size() || wire[at] != 0x1B) {
            ADD_FAILURE() << "no frame on the wire for " << record.text;
            return frames;
        }
        size_t end = at + 1;
        while (end < wire.size() && wire[end] != 0x0D) ++end;
        frame.text.assign(wire.begin() + std::ptrdiff_t(at + 1), wire.begin() + std::ptrdiff_t(end));
        at = end + 1;
        EXPECT_EQ(frame.text, record.text);
        if (record.dataLength >= 0) {
            size_t n = size_t(record.dataLength);
            if (at + n > wire.size()) {
                ADD_FAILURE() << "data phase of " << record.text << " cut short";
                return frames;
            }
            frame.data.assign(wire.begin() + std::ptrdiff_t(at), wire.begin() + std::ptrdiff_t(at + n));
            frame.hasData = true;
            at += n;
        }
        frame.time = record.time;
        frame.reply = record.reply;
        frames.push_back(std::move(frame));
    }
    EXPECT_EQ(at, wire.size()) << "bytes on the wire the printer did not take as frames or data";
    return frames;
}

inline Bytes Resource(const char* type, int number) {
    auto span = FindResource(type, number);
    return Bytes(span.begin(), span.end());
}

inline std::vector<std::string> Texts(const std::vector<WireFrame>& frames) {
    std::vector<std::string> texts;
    for (const WireFrame& f : frames) texts.push_back(f.text);
    return texts;
}

class PrintRig : public ::testing::Test {
protected:
    // Installs a printer of the scenario alone in a fresh environment, opens it and starts
    // with empty logs. A printer opened before is closed and checked first.
    SimPrinter& Open(const SimScenario& scenario) {
        Close();
        m_env.reset();  // one environment at a time
        m_env = std::make_unique<SimEnvironment>();
        SimPrinter& printer = m_env->Add(scenario);
        std::shared_ptr<SimPrinter> shared(&printer, [](SimPrinter*) {});  // the environment owns it
        auto wire = m_wire;
        RegisterDeviceProvider(kSimPathPrefix, [shared, wire](const std::string&, Result* error) {
            *error = kOk;
            return std::unique_ptr<DeviceIo>(new WireTapIo(shared, wire));
        });
        m_fn.SetAppInfo(ToWide(m_dir.Path().string()), L"ChartTest");
        EXPECT_EQ(m_fn.OpenUsbConnection(), kOk);
        printer.ClearLog();
        m_wire->clear();
        m_printer = &printer;
        return printer;
    }
    SimPrinter& Open(int model) { return Open(SimScenario::ForModel(model)); }

    // Closes the connection; the printer must have seen no breach of the protocol.
    void Close() {
        m_fn.CloseUsbConnection();
        if (!m_printer) return;
        for (const SimViolation& v : m_printer->Violations()) ADD_FAILURE() << "protocol violation: " << v.detail;
        m_printer = nullptr;
    }

    void TearDown() override { Close(); }

    std::vector<WireFrame> Wire() const { return SplitWire(*m_wire, m_printer->Frames()); }
    std::vector<std::string> FrameTexts() const { return m_printer->FrameTexts(); }
    std::string LinkLog() const { return ReadFile(ToNarrow(m_fn.m_szLinkLogPath)); }

    VirtualClock m_clock{5000000};
    ScopedClock m_scoped{m_clock};
    TempFolder m_dir;
    ScopedEnv m_lockDir{"HALVEX_LOCK_DIR", m_dir / "locks"};
    ScopedEnv m_stateDir{"XDG_STATE_HOME", m_dir.Path().string()};
    std::unique_ptr<SimEnvironment> m_env;
    std::shared_ptr<Bytes> m_wire = std::make_shared<Bytes>();
    SimPrinter* m_printer = nullptr;
    CFactoryFn m_fn;  // closed before the printers go
};

}  // namespace halvex::test
