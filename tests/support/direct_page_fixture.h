#pragma once
// A page (a checking page, or the page base itself) on a simulated printer and the virtual
// clock, with the scripted page interface. No real printer can answer: below the simulated
// printers the enumerator lists nothing, so removing them leaves no printer at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "localization/language_choice.h"
#include "pages/page_outcome.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "sim/commands.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex::test {

using FrameList = std::vector<std::string>;

// The frames without the busy and status polls of the waits. Named apart from the magnetic
// tests' helper, which keeps "Ddm": both live in one test program.
inline FrameList WithoutStatusPolls(const FrameList& frames) {
    FrameList out;
    for (const std::string& f : frames)
        if (f != "Dzt" && f != "Ddm") out.push_back(f);
    return out;
}

// A value of an outcome as the page's box shows it: a number in decimal, a text as it is.
inline std::wstring Shown(const PageOutcome& out, std::string_view key) {
    const OutcomeValue* value = out.Find(key);
    if (!value) return L"(none)";
    if (const int64_t* number = value->As<int64_t>()) return std::to_wstring(*number);
    if (const std::wstring* text = value->As<std::wstring>()) return *text;
    return L"(not a number or text)";
}

template <class Page, class Ui = FakePageUi>
class DirectPageTest : public ::testing::Test {
protected:
    DirectPageTest() {
        m_previousEnumerator = SetCurrentEnumerator(&m_noPrinters);
        page.LoadPageLanguage(kLanguageEnglish);
        page.m_FactoryFn.SetAppInfo(ToWide(logs.Path().string()), L"HalvexFixTool");
    }
    ~DirectPageTest() override {
        sim.reset();
        SetCurrentEnumerator(m_previousEnumerator);
    }

    // Installs a printer, instead of any printer before.
    SimPrinter& Install(const SimScenario& scenario) {
        sim.reset();  // the previous printer's enumerator goes first
        printer = nullptr;
        sim = std::make_unique<SimEnvironment>();
        printer = &sim->Add(scenario);
        return *printer;
    }
    // The same for a printer described by scenario JSON.
    SimPrinter& Install(const std::string& json) {
        SimScenario scenario;
        std::string error;
        EXPECT_TRUE(ParseSimScenario(json, &scenario, &error)) << error;
        return Install(scenario);
    }
    SimPrinter& InstallModel(int model) { return Install(SimScenario::ForModel(model)); }
    SimPrinter& InstallModel(const std::string& model) { return Install(R"({"model": ")" + model + R"("})"); }

    // The printer reports busy (something moves) for ms from now.
    void MakeBusy(uint64_t ms) {
        printer->Edit([&](SimState& s) {
            s.now = clock.Now();
            s.Busy(ms, simbusy::kMechanical9);
        });
    }

    FrameList Frames() const { return printer ? printer->FrameTexts() : FrameList{}; }
    FrameList Sent() const { return WithoutStatusPolls(printer->FrameTexts()); }
    // The clock time at which the printer received command, 0 when it did not.
    uint64_t TimeOf(const std::string& command) const {
        for (const SimFrameRecord& f : printer->Frames())
            if (f.text == command) return f.time;
        return 0;
    }

    VirtualClock clock{1000000};
    ScopedClock scopedClock{clock};
    TempFolder logs;
    FixedEnumerator m_noPrinters;
    DeviceEnumerator* m_previousEnumerator = nullptr;
    std::unique_ptr<SimEnvironment> sim;
    SimPrinter* printer = nullptr;
    Ui ui;
    Page page{ui};
};

}  // namespace halvex::test
