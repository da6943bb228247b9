// The magnetic-stripe batch test over 1000 cards on the simulated printer and the virtual
// clock: the wall time of the whole run, and the simulator's part of it, measured by feeding
// the very frames of that run to a fresh simulated printer with no tool around it. The tool's
// share is the difference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/mag_stripe.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "sim/device.h"
#include "sim/printer.h"
#include "sim/scenario.h"

namespace halvex {
namespace {

// A page interface that answers every box with OK and shows nothing.
class QuietUi : public PageUi {
public:
    MsgAnswer MessageBox(const std::wstring&, const std::wstring&, MsgButtons, MsgIcon) override {
        return MsgAnswer::kOk;
    }
    void AppendResult(const std::wstring&, LineStyle) override {}
    void SetProgress(int, int) override {}
    void EnableControls(bool) override {}
    void SetFieldText(int, const std::wstring&) override {}
    void SetListCell(int, int, const std::wstring&) override {}
};

std::string LogFolder() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "halvex-bench-mag";
    std::filesystem::create_directories(folder);
    return folder.string();
}

SimScenario BatchScenario(int cards) {
    SimScenario scenario = SimScenario::ForModel(model::kQ56);
    scenario.hopperCount = cards + 10;
    return scenario;
}

struct BatchRun {
    MagBatchOutcome outcome;
    std::vector<SimFrameRecord> frames;
};

// One batch of cards, start to summary, with the service log and, at level 1 as in use or
// switched off, the link log.
BatchRun RunBatch(int cards, uint32_t linkLogLevel = 1) {
    VirtualClock clock{1000000};
    ScopedClock scoped{clock};
    SimEnvironment env;
    SimPrinter& printer = env.Add(BatchScenario(cards));
    QuietUi ui;
    MagStripePage page{ui};
    page.LoadPageLanguage(kLanguageEnglish);
    page.m_FactoryFn.SetAppInfo(ToWide(LogFolder()), L"HalvexFixTool");
    page.m_FactoryFn.m_dwLinkLogLevel = linkLogLevel;
    page.m_nextSeed = 1;
    page.m_data.batchCount = cards;
    page.OnBtnStart();
    return {page.m_lastBatch, printer.Frames()};
}

void BM_MagBatch(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    size_t frames = 0;
    const uint32_t linkLogLevel = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        BatchRun run = RunBatch(cards, linkLogLevel);
        if (run.outcome.end != MagBatchOutcome::End::kSummary || run.outcome.stats.w1 != cards)
            state.SkipWithError("the batch did not pass every card");
        frames = run.frames.size();
    }
    state.counters["cards"] = cards;
    state.counters["frames"] = static_cast<double>(frames);
    state.SetItemsProcessed(state.iterations() * cards);
}
// Second argument: the link log level (1 as in use, 0 off).
BENCHMARK(BM_MagBatch)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames straight into a simulated printer: its answers and state, nothing else.
void BM_MagBatchSimulatorOnly(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    const BatchRun reference = RunBatch(cards);
    std::vector<std::vector<uint8_t>> frames, data;
    std::vector<uint64_t> times;
    for (const SimFrameRecord& f : reference.frames) {
        times.push_back(f.time);
        std::vector<uint8_t> frame;
        frame.reserve(f.text.size() + 2);
        frame.push_back(0x1B);
        for (char c : f.text) frame.push_back(static_cast<uint8_t>(c));
        frame.push_back(0x0D);
        frames.push_back(std::move(frame));
        data.emplace_back(f.dataLength > 0 ? static_cast<size_t>(f.dataLength) : 0, uint8_t('1'));
    }
    for (auto _ : state) {
        VirtualClock clock{1000000};
        ScopedClock scoped{clock};
        SimPrinter printer(BatchScenario(cards));
        std::vector<uint8_t> block;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Each frame arrives when it did in the run, so the printer's busy times pass alike.
            if (times[i] > clock.Now()) clock.Advance(times[i] - clock.Now());
            printer.Receive(frames[i].data(), frames[i].size());
            while (printer.TakeReply(&block)) {
            }
            if (!data[i].empty()) {
                printer.Receive(data[i].data(), data[i].size());
                while (printer.TakeReply(&block)) {
                }
            }
        }
    }
    state.counters["cards"] = cards;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_MagBatchSimulatorOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace halvex

BENCHMARK_MAIN();
