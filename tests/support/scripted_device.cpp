/*
 * Plays a queue of scripted steps to whoever reads and records what is written. A read takes the
 * front step, except that a flood stays there. A late step spans two reads: the first times out
 * and puts the bytes back as arrived input, and the next delivers them unless a discard drops them
 * first. Handles from Open share ownership of the device, while the registered provider holds only
 * a weak reference. The queue and the write log share one mutex, which is not held while the clock
 * sleeps.
 */
#include "support/scripted_device.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace halvex {

namespace {

// Keeps the device alive for as long as the handle exists. All handles of one device draw from the
// same queue and add to the same write log.
class ScriptedHandle : public DeviceIo {
public:
    explicit ScriptedHandle(std::shared_ptr<ScriptedDevice> device) : m_device(std::move(device)) {}
    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override {
        return m_device->DoWrite(data, len, written, timeoutMs);
    }
    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        return m_device->DoRead(buffer, len, read, timeoutMs);
    }
    DroppedInput DiscardInput(uint32_t waitMs) override { return m_device->DoDiscard(waitMs); }
    bool InputWaiting() override { return m_device->DoInputWaiting(); }

private:
    std::shared_ptr<ScriptedDevice> m_device;
};

}  // namespace

void ScriptedDevice::QueueBytes(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_steps.push_back({Step::kReply, std::move(bytes), kOk});
}

// "OK" is queued as the four bytes 01 4F 4B 00.
void ScriptedDevice::QueueText(const std::string& text) {
    std::vector<uint8_t> bytes{1};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    QueueBytes(std::move(bytes));
}

// The payload starts at offset 5, so a two-byte payload makes a seven-byte reply.
void ScriptedDevice::QueueData(uint8_t replyClass, uint8_t width, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes{replyClass, width, 0, 0, 0};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    QueueBytes(std::move(bytes));
}

void ScriptedDevice::QueueStall() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_steps.push_back({Step::kStall, {}, kOk});
}

void ScriptedDevice::QueueReadError(Result error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_steps.push_back({Step::kError, {}, error});
}

void ScriptedDevice::QueueLate(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_steps.push_back({Step::kLate, std::move(bytes), kOk});
}

size_t ScriptedDevice::DiscardedLate() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_discardedLate;
}

void ScriptedDevice::QueueFlood(uint8_t byte) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_steps.push_back({Step::kFlood, {byte}, kOk});
}

DroppedInput ScriptedDevice::DoDiscard(uint32_t waitMs) {
    DroppedInput dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The flood step is not removed and the wait is skipped, so every further discard gets a
        // full block again.
        if (!m_steps.empty() && m_steps.front().kind == Step::kFlood) {
            const std::vector<uint8_t> block(kMaxDiscardBytes, m_steps.front().bytes[0]);
            dropped.Add(block.data(), block.size());
            return dropped;
        }
        // Stops at the first step that has not arrived: a normal reply queued behind a late one is
        // the answer to a coming read and must survive the discard.
        while (!m_steps.empty() && m_steps.front().arrived) {
            dropped.Add(m_steps.front().bytes.data(), m_steps.front().bytes.size());
            m_steps.pop_front();
            ++m_discardedLate;
        }
    }
    if (dropped.bytes == 0 && waitMs > 0) CurrentClock().Sleep(waitMs);
    return dropped;
}

bool ScriptedDevice::DoInputWaiting() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_steps.empty() && (m_steps.front().arrived || m_steps.front().kind == Step::kFlood);
}

std::vector<std::vector<uint8_t>> ScriptedDevice::Writes() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_writes;
}

std::vector<uint8_t> ScriptedDevice::AllWritten() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<uint8_t> all;
    for (const auto& w : m_writes) all.insert(all.end(), w.begin(), w.end());
    return all;
}

std::vector<std::string> ScriptedDevice::Frames() const {
    std::vector<std::string> frames;
    // Writes() takes the mutex itself and returns a copy, so the lock must not be held here. Each
    // write is judged alone: 1B "Dsd" 0D gives "Dsd", but a frame split over two writes gives
    // nothing.
    for (const auto& w : Writes())
        if (w.size() >= 2 && w.front() == 0x1B && w.back() == 0x0D) frames.emplace_back(w.begin() + 1, w.end() - 1);
    return frames;
}

size_t ScriptedDevice::PendingReplies() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_steps.size();
}

void ScriptedDevice::ClearWrites() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_writes.clear();
}

// The device must already be owned by a shared_ptr, otherwise shared_from_this throws.
std::unique_ptr<DeviceIo> ScriptedDevice::Open() { return std::make_unique<ScriptedHandle>(shared_from_this()); }

std::string ScriptedDevice::Install(const std::string& name) {
    m_installedPrefix = "scripted:" + name;
    // A weak reference keeps the registration from prolonging the device's life; opening the path
    // after the device is gone fails with kErrOpenFailed.
    std::weak_ptr<ScriptedDevice> weak = weak_from_this();
    RegisterDeviceProvider(m_installedPrefix, [weak](const std::string&, Result* error) -> std::unique_ptr<DeviceIo> {
        auto device = weak.lock();
        if (!device) {
            if (error) *error = kErrOpenFailed;
            return nullptr;
        }
        return device->Open();
    });
    return m_installedPrefix;
}

void ScriptedDevice::Uninstall() {
    if (!m_installedPrefix.empty()) RegisterDeviceProvider(m_installedPrefix, nullptr);
    m_installedPrefix.clear();
}

Result ScriptedDevice::DoWrite(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t) {
    std::lock_guard<std::mutex> guard(m_mutex);
    *written = 0;
    // Errors are used up before zero-length writes, and neither is recorded. With two errors and
    // one zero write set, the fourth call is the first to be logged.
    if (m_writeErrorsLeft > 0) {
        --m_writeErrorsLeft;
        return m_writeError;
    }
    if (m_zeroWritesLeft > 0) {
        --m_zeroWritesLeft;
        return kOk;
    }
    // With a limit of 4, a caller sending 10 bytes in a loop is logged as writes of 4, 4 and 2.
    uint32_t n = m_writeLimit ? std::min(len, m_writeLimit) : len;
    m_writes.emplace_back(data, data + n);
    *written = n;
    return kOk;
}

Result ScriptedDevice::DoRead(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) {
    *read = 0;
    Step step;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_steps.empty() && m_steps.front().kind == Step::kFlood) {
            step = m_steps.front();  // stays: the flood never ends
        } else if (!m_steps.empty()) {
            step = std::move(m_steps.front());
            m_steps.pop_front();
        } else {
            // A read with nothing queued behaves like a stall and times out.
            step.kind = Step::kStall;
        }
    }
    switch (step.kind) {
    case Step::kLate: {
        CurrentClock().Sleep(timeoutMs);
        std::lock_guard<std::mutex> guard(m_mutex);
        // Goes to the front so that it is read before replies queued behind it; the arrived flag
        // makes it visible to DoDiscard and DoInputWaiting.
        m_steps.push_front({Step::kReply, std::move(step.bytes), kOk, true});
        return kErrIoIncomplete;
    }
    case Step::kStall: CurrentClock().Sleep(timeoutMs); return kErrIoIncomplete;
    case Step::kError: return step.error;
    case Step::kFlood:
        std::memset(buffer, step.bytes[0], len);
        *read = len;
        return kOk;
    case Step::kReply: break;
    }
    // One read uses up the whole step: a 10-byte reply read into 4 bytes delivers 4, and the next
    // read starts with the next step.
    uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(step.bytes.size()));
    if (n > 0) std::memcpy(buffer, step.bytes.data(), n);  // an empty reply has no data pointer
    *read = n;
    return kOk;
}

}  // namespace halvex
