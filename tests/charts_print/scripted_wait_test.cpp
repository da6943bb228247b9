// Completion wait outcomes the simulated printer cannot produce, on a scripted device: a
// status query failing with a device error, and a refused task end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "service/chart_print.h"
#include "service/factory_fn.h"
#include "support/scripted_device.h"
#include "support/test_support.h"

namespace halvex {
namespace {

// The replies of a rewrite-card chart print (model 2) up to the task's end.
void QueueUpToTaskEnd(ScriptedDevice& device, const std::string& taskEndReply) {
    device.QueueData(2, 1, {0});           // "Ddm": no status
    device.QueueData(2, 4, {1, 0, 0, 0});  // "Dsd"
    device.QueueText("OK");                // "Swk";"0"
    std::vector<uint8_t> idle(22, 0);
    idle[0] = 2;
    device.QueueBytes(idle);                             // "Dzt"
    device.QueueText("7");                               // "Rk": task 7
    for (int i = 0; i < 4; ++i) device.QueueText("OK");  // three tables and the panel
    device.QueueText(taskEndReply);                      // "Rj";"7"
}

class ScriptedWait : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_device->Install("chart");
        m_enumerator.Entries().push_back({"USB\\VID_E4A7&PID_0201\\SCRIPTED1", m_path, true});
        m_previous = SetCurrentEnumerator(&m_enumerator);
        m_fn.SetAppInfo(ToWide(m_dir.Path().string()), L"ChartTest");
    }
    void TearDown() override {
        m_fn.CloseUsbConnection();
        SetCurrentEnumerator(m_previous == &SystemEnumerator() ? nullptr : m_previous);
        m_device->Uninstall();
    }
    Result Print() {
        EXPECT_EQ(m_fn.OpenUsbConnection(), kOk);
        EXPECT_EQ(m_fn.m_nModelSN, 2);
        m_device->ClearWrites();
        return m_fn.DoPrintChart2(ChartJobForModel(2));
    }

    VirtualClock m_clock{1000};
    ScopedClock m_scoped{m_clock};
    test::TempFolder m_dir;
    test::ScopedEnv m_lockDir{"HALVEX_LOCK_DIR", m_dir / "locks"};
    std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
    std::string m_path;
    FixedEnumerator m_enumerator;
    DeviceEnumerator* m_previous = nullptr;
    CFactoryFn m_fn;
};

TEST_F(ScriptedWait, DeviceErrorOnTheStatusAskEndsTheWait) {
    QueueUpToTaskEnd(*m_device, "OK");
    m_device->QueueText("3");  // "Rzt": not complete
    m_device->QueueReadError(kErrGenFailure);

    EXPECT_EQ(Print(), kErrGenFailure);
    std::vector<std::string> frames = m_device->Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 2], "Rzt;7");
    EXPECT_EQ(frames.back(), "Ddm");
    EXPECT_EQ(m_device->PendingReplies(), 0u);
}

TEST_F(ScriptedWait, RefusedTaskEndIsReportedOnceTheTaskCompletes) {
    QueueUpToTaskEnd(*m_device, "PARA ERR");
    m_device->QueueText("1");        // "Rzt": not complete
    m_device->QueueData(2, 1, {0});  // "Ddm": no status
    m_device->QueueText("131");      // "Rzt": complete

    EXPECT_EQ(Print(), kErrParaErr);
    std::vector<std::string> frames = m_device->Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(frames.end() - 3, frames.end()),
              (std::vector<std::string>{"Rzt;7", "Ddm", "Rzt;7"}));
    EXPECT_EQ(m_device->PendingReplies(), 0u);
}

}  // namespace
}  // namespace halvex
