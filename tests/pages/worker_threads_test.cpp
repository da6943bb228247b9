// The pages' long jobs on a thread of their own, as the window runs them: the page's thread
// asks whether a job runs, refuses a second operation, presses Stop, while the job talks to
// the printer and to the page interface. Run as shipped it checks the outcome; built with
// ThreadSanitizer (scripts/tsan.sh) it also checks that the two threads share nothing unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "models/models.h"
#include "pages/calibrate_page.h"
#include "pages/mag_stripe.h"
#include "pages/module_page.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FakePageUi;

// The page interface of the window without a window: a job runs on a thread of its own and
// talks to the interface from there; its end ("done") runs on the page's thread when the test
// lets the page's thread handle it, as the window's event loop would. Every call is guarded:
// the window hands them to its own thread.
class ThreadedPageUi : public FakePageUi {
public:
    ~ThreadedPageUi() override { Join(); }

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return FakePageUi::MessageBox(text, caption, buttons, icon);
    }
    void AppendResult(const std::wstring& text, LineStyle style) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FakePageUi::AppendResult(text, style);
    }
    void SetProgress(int value, int max) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        FakePageUi::SetProgress(value, max);
        m_changed.notify_all();
        // Held here until the page's thread has done what it does mid-job, so a fast job
        // cannot run to its end first.
        if (value == m_pauseAt) m_changed.wait(lock, [&] { return m_pauseAt < 0; });
    }
    void EnableControls(bool enable) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FakePageUi::EnableControls(enable);
    }
    void SetFieldText(int controlId, const std::wstring& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FakePageUi::SetFieldText(controlId, text);
    }
    void SetListCell(int row, int column, const std::wstring& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FakePageUi::SetListCell(row, column, text);
    }
    void FocusField(int controlId, bool selectAll) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FakePageUi::FocusField(controlId, selectAll);
    }
    void RunWorker(std::function<void()> job, std::function<void()> done) override {
        Join();
        m_done = std::move(done);
        m_finished = false;
        m_thread = std::thread([this, job = std::move(job)] {
            job();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
            m_changed.notify_all();
        });
    }

    // The page's thread: waits until the job has reported progress of at least value (or has
    // ended); false when it ended first.
    bool WaitForProgress(int value) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finished || (!progress.empty() && progress.back().first >= value); });
        return !progress.empty() && progress.back().first >= value;
    }
    // The job waits when it reports progress value, until Resume.
    void PauseAtProgress(int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauseAt = value;
    }
    void Resume() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauseAt = -1;
        m_changed.notify_all();
    }
    // The page's thread handles the job's end.
    void FinishJob() {
        Join();
        if (m_done) std::exchange(m_done, nullptr)();
    }
    size_t BoxCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return boxes.size();
    }

private:
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = true;
    int m_pauseAt = -1;
    std::function<void()> m_done;
    std::thread m_thread;
};

class WorkerThreads : public ::testing::Test {
protected:
    WorkerThreads() { m_previousEnumerator = SetCurrentEnumerator(&m_noPrinters); }
    ~WorkerThreads() override {
        sim.reset();
        SetCurrentEnumerator(m_previousEnumerator);
    }
    void Install(const SimScenario& scenario) {
        sim = std::make_unique<SimEnvironment>();
        printer = &sim->Add(scenario);
    }
    void Prepare(PageBase& page) {
        page.LoadPageLanguage(kLanguageEnglish);
        page.m_FactoryFn.SetAppInfo(ToWide(logs.Path().string()), L"HalvexFixTool");
    }
    // While the job runs: the running flag, the refusal of a second operation, then Stop.
    void StopWhileRunning(PageBase& page, int afterProgress) {
        ASSERT_TRUE(ui.WaitForProgress(afterProgress)) << "the job ended before it was stopped";
        EXPECT_TRUE(page.IsWorkerRunning());
        const size_t boxes = ui.BoxCount();
        EXPECT_TRUE(page.RefuseWhileWorkerRuns());
        EXPECT_EQ(ui.BoxCount(), boxes + 1);
        page.RequestStop();
        ui.Resume();
        ui.FinishJob();
        EXPECT_FALSE(page.IsWorkerRunning());
    }

    VirtualClock clock{1000000};
    ScopedClock scopedClock{clock};
    test::TempFolder logs;
    FixedEnumerator m_noPrinters;
    DeviceEnumerator* m_previousEnumerator = nullptr;
    std::unique_ptr<SimEnvironment> sim;
    SimPrinter* printer = nullptr;
    ThreadedPageUi ui;
};

TEST_F(WorkerThreads, MagBatchStoppedFromThePageThread) {
    Install(SimScenario::ForModel(model::kQ56));
    MagStripePage::ForgetRunStats();
    MagStripePage page(ui);
    Prepare(page);
    page.m_nextSeed = 7;
    page.m_data.batchMode = true;
    page.m_data.batchCount = 1000;
    ui.PauseAtProgress(3);
    page.OnBtnStart();
    ASSERT_TRUE(page.IsWorkerRunning());
    ASSERT_TRUE(ui.WaitForProgress(3)) << "the batch ended before it was stopped";
    EXPECT_TRUE(page.BatchRunning());
    page.OnBtnStop();
    ui.Resume();
    ui.FinishJob();
    EXPECT_FALSE(page.IsWorkerRunning());
    const PageOutcome& out = page.WorkerOutcome();
    EXPECT_EQ(*out.Find("stopped"), OutcomeValue(true));
    const int64_t divisor = out.Number("cards_counted");
    EXPECT_GE(divisor, 3);
    EXPECT_LT(divisor, 1000);
    EXPECT_EQ(out.Number("w1") + out.Number("w2") + out.Number("ng"), divisor);
    EXPECT_EQ(ui.enabled.back(), true);
}

TEST_F(WorkerThreads, AdfTestStoppedFromThePageThread) {
    SimScenario s = SimScenario::ForModel(model::kG250);
    s.hopperCount = 1000;
    Install(s);
    ModuleCheckPage page(ui);
    Prepare(page);
    ui.PauseAtProgress(2);
    ASSERT_TRUE(page.StartAdfTest(1000).Succeeded());
    StopWhileRunning(page, 2);
    const PageOutcome& out = page.WorkerOutcome();
    EXPECT_EQ(*out.Find("stopped"), OutcomeValue(true));
    EXPECT_EQ(out.result, kErrCancelled);
    EXPECT_GE(out.Number("passed"), 2);
    EXPECT_LT(out.Number("passed"), 1000);
}

TEST_F(WorkerThreads, ContactCalibrationStoppedFromThePageThread) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.chipWindow.center = 40;  // far into the scan, so it is still scanning when stopped
    s.chipWindow.width = 1;
    Install(s);
    CalibratePage page(ui);
    Prepare(page);
    ui.PauseAtProgress(2);
    ASSERT_TRUE(page.OnCommand(calib::kContactCalibrateButton).has_value());
    ASSERT_TRUE(page.IsWorkerRunning());
    StopWhileRunning(page, 2);
    EXPECT_EQ(page.WorkerOutcome().result, kErrCancelled);
    EXPECT_EQ(page.WorkerOutcome().Find(calib::key::kCentre), nullptr);
}

}  // namespace
}  // namespace halvex
