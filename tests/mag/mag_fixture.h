#pragma once
// Magnetic stripe tests: a service object on a simulated printer with cards in its hopper,
// on the virtual clock, with its logs and locks in a folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/mag_tracks.h"
#include "service/factory_fn.h"
#include "service/service_fixture.h"
#include "sim/device.h"

namespace halvex::test {

using Frames = std::vector<std::string>;

// The frame lists one after the other.
inline Frames Join(std::initializer_list<Frames> parts) {
    Frames out;
    for (const Frames& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The service tests' folder for logs and locks serves here too.
using MagFolder = TestFolder;

// Track texts of the lengths the batch test uses (76, 37 and 104 characters), in the
// character sets the tracks take: track 1 the 6-bit alphabet, tracks 2 and 3 digits.
inline std::string Padded(std::string text, size_t length, char fill) {
    text.resize(length - 1, fill);
    return text + "?";
}
inline const std::string kTrack1 = Padded("%B4000123456789010^HALVEX/SERVICE TEST^2912101", 76, '0');
inline const std::string kTrack2 = Padded(";4000123456789010=2912101", 37, '0');
inline const std::string kTrack3 = Padded(";011234567890123456789=", 104, '3');

// The command texts without the busy polls, whose number depends on the printer's timing.
inline std::vector<std::string> WithoutBusyPolls(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        if (f != "Dzt") out.push_back(f);
    return out;
}

// A record of the given tracks with their lengths.
inline MagTrackRecord MakeRecord(uint8_t mask, const std::vector<std::string>& texts, uint8_t coercivity = 1,
                                 uint8_t trackMode = 0) {
    MagTrackRecord r{};
    r.byFlag = mask;
    r.byCoercivity = coercivity;
    r.byTrackMode = trackMode;
    for (size_t t = 0; t < texts.size() && t < kMagTrackCount; ++t) {
        std::copy(texts[t].begin(), texts[t].end(), r.byTrack[t]);
        r.byLength[t] = static_cast<uint8_t>(texts[t].size());
    }
    return r;
}
inline std::string TrackText(const MagTrackRecord& r, size_t t) { return std::string(MagTrackText(r, t)); }

inline SimFault WrongRead(int track, int times, bool flagged) {
    SimFault f;
    f.type = SimFaultType::MagReadWrong;
    f.track = track;
    f.count = times;
    f.flagged = flagged;
    return f;
}
inline SimFault ErrorWordOn(const std::string& mnemonic, int skip, const char* arg = nullptr) {
    SimFault f;
    f.type = SimFaultType::ErrorWord;
    f.mnemonic = mnemonic;
    if (arg) f.arg = arg;
    f.skip = skip;
    f.text = "PARA ERR";
    return f;
}

// Turns the debug trace on for a scope and collects it.
class DebugTrace {
public:
    DebugTrace() {
        setenv("HALVEX_DEBUG", "1", 1);
        ::testing::internal::CaptureStderr();
    }
    ~DebugTrace() {
        if (!m_taken) ::testing::internal::GetCapturedStderr();
        unsetenv("HALVEX_DEBUG");
    }
    std::string Take() {
        m_taken = true;
        unsetenv("HALVEX_DEBUG");
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_taken = false;
};

// True when each of lines occurs in text, in this order.
inline ::testing::AssertionResult HasLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t pos = 0;
    for (const std::string& line : lines) {
        size_t found = text.find(line, pos);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order): \"" << line << "\"\nin:\n" << text;
        pos = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

class MagTest : public ::testing::Test {
protected:
    // A printer of the scenario, opened, with an empty frame log.
    SimPrinter& Open(const SimScenario& scenario = SimScenario{}) {
        SimPrinter& printer = env.Add(scenario);
        EXPECT_EQ(fn.OpenUsbConnection(), kOk);
        printer.ClearLog();
        return printer;
    }
    SimPrinter& OpenWith(std::vector<SimFault> faults) {
        SimScenario s;
        s.faults = std::move(faults);
        return Open(s);
    }
    CHlxCmd& Cmd() { return *fn.Cmd(); }

    VirtualClock clock{1000000};
    ScopedClock scopedClock{clock};
    MagFolder folder;
    SimEnvironment env;
    CFactoryFn fn;
};

}  // namespace halvex::test
