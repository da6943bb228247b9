// The ADF test over 1000 cards against the in-process simulated printer on the virtual clock
// (its 2-second feed pauses and busy polls cost no real time): the wall time of the whole
// test and per card, beside the simulator's own share, measured by answering the same frames
// again on a fresh printer without the tool.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "pages/module_page.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "sim/scenario.h"

namespace halvex {
namespace {

constexpr int kCards = 1000;

// A page interface that says OK to the start prompt and keeps nothing.
class SilentUi : public PageUi {
public:
    MsgAnswer MessageBox(const std::wstring&, const std::wstring&, MsgButtons, MsgIcon) override {
        ++boxes;
        return MsgAnswer::kOk;
    }
    void AppendResult(const std::wstring&, LineStyle) override {}
    void SetProgress(int, int) override {}
    void EnableControls(bool) override {}
    void SetFieldText(int, const std::wstring&) override {}
    void SetListCell(int, int, const std::wstring&) override {}
    int boxes = 0;
};

SimScenario Scenario() {
    SimScenario scenario;
    std::string error;
    ParseSimScenario(R"({"model": "G250", "cards": {"hopper": 1000}})", &scenario, &error);
    return scenario;
}

// The frames of one 1000-card test, recorded once for the replay.
std::vector<std::string>& RecordedFrames() {
    static std::vector<std::string> frames;
    return frames;
}

void BM_AdfTest1000Cards(benchmark::State& state) {
    VirtualClock clock(1000000);
    ScopedClock scoped(clock);
    size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sim = std::make_unique<SimEnvironment>();
        SimPrinter& printer = sim->Add(Scenario());
        SilentUi ui;
        ModuleCheckPage page(ui);
        page.LoadPageLanguage(kLanguageEnglish);
        state.ResumeTiming();

        page.StartAdfTest(kCards);

        state.PauseTiming();
        if (page.WorkerOutcome().result != kOk || page.WorkerOutcome().Number("passed") != kCards)
            state.SkipWithError("the ADF test did not pass");
        RecordedFrames() = printer.FrameTexts();
        frames = RecordedFrames().size();
        sim.reset();
        state.ResumeTiming();
    }
    state.counters["cards"] = kCards;
    state.counters["frames_per_card"] = double(frames) / kCards;
    state.counters["time_per_card"] = benchmark::Counter(double(kCards) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdfTest1000Cards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The simulator alone: the same frames, framed and answered by a fresh printer.
void BM_SimulatorAnswersTheSameFrames(benchmark::State& state) {
    const std::vector<std::string>& recorded = RecordedFrames();
    if (recorded.empty()) {
        state.SkipWithError("run BM_AdfTest1000Cards first");
        return;
    }
    VirtualClock clock(1000000);
    ScopedClock scoped(clock);
    std::vector<std::vector<uint8_t>> wire;
    for (const std::string& text : recorded) {
        std::vector<uint8_t> frame = {0x1B};
        frame.insert(frame.end(), text.begin(), text.end());
        frame.push_back(0x0D);
        wire.push_back(std::move(frame));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto printer = std::make_unique<SimPrinter>(Scenario());
        printer->KeepFrames(64);
        state.ResumeTiming();
        std::vector<uint8_t> reply;
        for (const auto& frame : wire) {
            printer->Receive(frame.data(), frame.size());
            while (printer->TakeReply(&reply)) {
            }
            clock.Advance(50);  // the printer's busy times pass as they did for the tool
        }
    }
    state.counters["time_per_card"] = benchmark::Counter(double(kCards) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulatorAnswersTheSameFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace halvex

BENCHMARK_MAIN();
