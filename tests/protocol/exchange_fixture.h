#pragma once
// A command object on a link to the scripted printer, on the virtual clock. The device in
// front of the scripted one notes the virtual time of every write, can fail a chosen write,
// and can go on answering one reply forever once the script is used up.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/usb_link.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/hlx_cmd.h"
#include "support/scripted_device.h"
#include "support/test_support.h"

namespace halvex::test {

class ObservedDevice : public DeviceIo {
public:
    ObservedDevice(std::shared_ptr<ScriptedDevice> device, VirtualClock& clock)
        : m_device(std::move(device)), m_clock(clock) {}

    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override {
        if (m_onTransfer) m_onTransfer();
        m_writeTimes.push_back(m_clock.Now());
        size_t index = m_writeCount++;
        if (auto it = m_failWrite.find(index); it != m_failWrite.end()) {
            *written = 0;
            return it->second;
        }
        return m_device->DoWrite(data, len, written, timeoutMs);
    }

    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        if (m_onTransfer) m_onTransfer();
        ++m_reads;
        m_clock.Advance(m_readCostMs);
        if (m_endless && m_device->PendingReplies() == 0) {
            uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(m_endless->size()));
            std::copy(m_endless->begin(), m_endless->begin() + n, buffer);
            *read = n;
            return kOk;
        }
        return m_device->DoRead(buffer, len, read, timeoutMs);
    }

    DroppedInput DiscardInput(uint32_t waitMs) override { return m_device->DoDiscard(waitMs); }
    bool InputWaiting() override { return m_device->DoInputWaiting(); }

    std::shared_ptr<ScriptedDevice> m_device;
    VirtualClock& m_clock;
    std::vector<uint64_t> m_writeTimes;
    size_t m_writeCount = 0;
    size_t m_reads = 0;
    std::map<size_t, Result> m_failWrite;           // write number (from 0) -> its error
    std::optional<std::vector<uint8_t>> m_endless;  // the answer once the script is used up
    uint32_t m_readCostMs = 0;                      // virtual time each read takes
    std::function<void()> m_onTransfer;
};

// A printer that answers each frame through a function of its text, for behaviour that runs
// longer than a script: every frame is kept. After frameLimit frames it goes away (1167), so
// a loop that would never end on its own still ends and the test can tell.
class AnsweringDevice : public DeviceIo {
public:
    using Answer = std::function<std::vector<uint8_t>(const std::string& frame)>;
    AnsweringDevice(Answer answer, size_t frameLimit) : m_answer(std::move(answer)), m_frameLimit(frameLimit) {}

    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t) override {
        *written = 0;
        if (m_frames.size() >= m_frameLimit) return kErrDeviceNotConnected;
        if (len >= 2 && data[0] == 0x1B && data[len - 1] == 0x0D) {
            m_frames.emplace_back(data + 1, data + len - 1);
            m_pending = m_answer(m_frames.back());
        }
        *written = len;
        return kOk;
    }
    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        *read = 0;
        if (m_frames.size() >= m_frameLimit) return kErrDeviceNotConnected;
        if (m_pending.empty()) {
            CurrentClock().Sleep(timeoutMs);
            return kErrIoIncomplete;
        }
        uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(m_pending.size()));
        std::copy(m_pending.begin(), m_pending.begin() + n, buffer);
        m_pending.clear();
        *read = n;
        return kOk;
    }

    std::vector<std::string> m_frames;

private:
    Answer m_answer;
    size_t m_frameLimit;
    std::vector<uint8_t> m_pending;
};

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_link.m_szSymbolicLink = m_device->Install();
        ASSERT_EQ(m_link.CreatePipes(), kOk);
        auto observed = std::make_unique<ObservedDevice>(m_device, m_clock);
        m_observed = observed.get();
        m_link.m_hPipe = std::move(observed);
        m_cmd.m_pUsbLink = &m_link;
    }
    void TearDown() override { m_device->Uninstall(); }

    // Puts an answering printer in place of the scripted one.
    AnsweringDevice& AnswerWith(AnsweringDevice::Answer answer, size_t frameLimit = 20000) {
        auto device = std::make_unique<AnsweringDevice>(std::move(answer), frameLimit);
        AnsweringDevice& ref = *device;
        m_link.m_hPipe = std::move(device);
        m_observed = nullptr;
        return ref;
    }

    std::vector<std::string> Frames() const { return m_device->Frames(); }
    std::vector<std::string> Repeated(const std::string& frame, size_t n) const {
        return std::vector<std::string>(n, frame);
    }
    std::string ResponseText() const {
        char text[512];
        std::fill(std::begin(text), std::end(text), '#');
        text[0] = '\0';
        m_cmd.GetResponseText(text);
        return text;
    }
    // The bytes of a frame on the wire: ESC, the text, CR.
    static std::vector<uint8_t> Wire(const std::string& text) {
        std::vector<uint8_t> bytes(text.size() + 2, 0x0D);
        bytes[0] = 0x1B;
        std::copy(text.begin(), text.end(), bytes.begin() + 1);
        return bytes;
    }
    static std::vector<uint8_t> TextReply(const std::string& text) {
        std::vector<uint8_t> bytes(text.size() + 2, 0);  // class 1, the text, a NUL
        bytes[0] = 1;
        std::copy(text.begin(), text.end(), bytes.begin() + 1);
        return bytes;
    }
    // A "Dzt" state reply of 22 bytes with the given bytes 9, 11 and 12.
    static std::vector<uint8_t> StateReply(uint8_t b9, uint8_t b11, uint8_t b12) {
        std::vector<uint8_t> bytes(22, 0);
        bytes[0] = 2;
        bytes[1] = 1;
        bytes[9] = b9;
        bytes[11] = b11;
        bytes[12] = b12;
        return bytes;
    }
    // A "Ddm" status reply whose status bytes are the given ones.
    static std::vector<uint8_t> StatusReply(const std::vector<uint8_t>& statusBytes) {
        std::vector<uint8_t> bytes(6 + statusBytes.size(), 0);
        bytes[0] = 2;
        bytes[1] = 1;
        bytes[5] = static_cast<uint8_t>(statusBytes.size());
        std::copy(statusBytes.begin(), statusBytes.end(), bytes.begin() + 6);
        return bytes;
    }

    void LogAt(uint32_t level) { m_link.SetLogEnable(level, ToWide(LogFile()).c_str(), 0); }
    std::string LogFile() const { return m_dir / "link.log"; }
    std::string Logged() const { return MaskTimes(ReadFile(LogFile())); }

    TempFolder m_dir;
    VirtualClock m_clock;
    ScopedClock m_scoped{m_clock};
    std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
    CUsbLink m_link;
    CHlxCmd m_cmd;
    ObservedDevice* m_observed = nullptr;
};

}  // namespace halvex::test
