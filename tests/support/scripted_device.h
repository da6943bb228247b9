#pragma once
// A device for tests: replies queued in advance, every write recorded; it can stall,
// deliver a reply short, or fail with an error. Reached through OpenDevice with a path
// that starts with "scripted:" once Install() has been called.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace halvex {

class ScriptedDevice : public std::enable_shared_from_this<ScriptedDevice> {
public:
    struct Step {
        enum Kind { kReply, kStall, kError, kLate, kFlood } kind = kReply;
        std::vector<uint8_t> bytes;  // kReply, kLate
        Result error = kOk;          // kError
        bool arrived = false;        // a late reply already waiting as unasked input
    };

    // Reply blocks.
    void QueueBytes(std::vector<uint8_t> bytes);
    void QueueText(const std::string& text);  // class 1, the text, a NUL
    // A data reply: class, width byte, three unused bytes, then payload (value first).
    void QueueData(uint8_t replyClass, uint8_t width, const std::vector<uint8_t>& payload);
    void QueueStall();  // the read sees nothing and times out (on the current clock)
    void QueueReadError(Result error);
    // A reply that comes too late: the read waiting for it times out, and right after that
    // the bytes arrive and wait as input for whatever reads next, unless discarded.
    void QueueLate(std::vector<uint8_t> bytes);
    // Late replies dropped by DoDiscard so far.
    size_t DiscardedLate() const;
    // A device that never stops sending: from here on every read fills its buffer with byte,
    // more input always waits, and no discard empties it.
    void QueueFlood(uint8_t byte);

    // Writes: each call moves at most this many bytes (0 = all); a write error for the next N writes.
    void SetWriteLimit(uint32_t bytesPerCall) { m_writeLimit = bytesPerCall; }
    void FailWrites(Result error, int count) {
        m_writeError = error;
        m_writeErrorsLeft = count;
    }
    void SetWriteZeroCount(int count) { m_zeroWritesLeft = count; }

    // Every byte written, and the writes one by one.
    std::vector<std::vector<uint8_t>> Writes() const;
    std::vector<uint8_t> AllWritten() const;
    // The command frames written: the text between ESC and CR of each write that is a frame.
    std::vector<std::string> Frames() const;
    size_t PendingReplies() const;
    void ClearWrites();

    // Opens a DeviceIo that speaks for this device.
    std::unique_ptr<DeviceIo> Open();
    // Makes OpenDevice("scripted:" + name) reach this device; Uninstall removes it.
    std::string Install(const std::string& name = "printer");
    void Uninstall();

    Result DoWrite(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs);
    Result DoRead(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs);
    // Drops late replies that have arrived; when there is none and waitMs is above 0, waits
    // that long on the current clock (nothing else arrives unasked). A flood fills what one
    // discard may drop.
    DroppedInput DoDiscard(uint32_t waitMs);
    // A late reply that arrived, or a flood, waits as input.
    bool DoInputWaiting() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Step> m_steps;
    std::vector<std::vector<uint8_t>> m_writes;
    uint32_t m_writeLimit = 0;
    Result m_writeError = kOk;
    int m_writeErrorsLeft = 0;
    int m_zeroWritesLeft = 0;
    size_t m_discardedLate = 0;
    std::string m_installedPrefix;
};

}  // namespace halvex
