// CUsbLink transport: open, lock, chunked write and single timed read.
#include "link/usb_link.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/text.h"

namespace halvex {

namespace {

// Handles print as small numbers in trace lines; 0 means none.
int HandleNumber(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p) & 0x7FFFFFFF); }

}  // namespace

std::string MutexNameForPath(const std::string& devicePath) {
    std::string name = "Global\\";
    for (size_t i = 4; i < devicePath.size(); ++i) {
        char c = devicePath[i];
        if (c == '\\') continue;
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return name;
}

CUsbLink::CUsbLink() {
    m_wOsVersion = GetWindowsVersionCode();
    // Version code 5 gets chunks of 4096 bytes, any other 0x40000; this bounds each transfer in
    // WriteData and ReadData.
    m_dwMaxChunk = m_wOsVersion == 5 ? 4096 : 0x40000;
}

CUsbLink::~CUsbLink() {
    CloseUsb();
    std::lock_guard<std::recursive_mutex> guard(m_logMutex);
    if (m_fpLog && m_bLogBanner) WriteBanner("End", false);
    CloseLogFile();
}

Result CUsbLink::CloseUsb() {
    DebugPrint("CUsbLink::CloseUsb(), m_hPipe = %d, m_hMutexRW = %d,\n", HandleNumber(m_hPipe.get()),
               HandleNumber(m_hMutexRW.get()));
    m_bOpen = 0;
    m_hPipe.reset();
    m_hMutexRW.reset();  // closed without being released
    return kOk;
}

Result CUsbLink::CreatePipes() {
    // A handle left open is closed first; a failed open must not leave the link marked open.
    m_hPipe.reset();
    m_bOpen = 0;
    Result error = kOk;
    m_hPipe = OpenDevice(m_szSymbolicLink, &error);
    if (!m_hPipe) return kErrOpenFailed;
    m_bOpen = 1;
    // A verdict of gone belongs to the old handle; left in place, GoneFailure would go on
    // returning it for the new one.
    m_bOutOfStep = m_bUnanswered = m_bHeard = m_bOneMoreTry = 0;
    m_dwGone = kOk;
    m_qwResendMs = 0;
    // No drain here: another process may be waiting for its reply on this device. What an
    // earlier user left unread is dropped before our first frame, under the printer lock.
    DebugPrint("CUsbLink::CreatePipes(), m_hPipe = %d, m_OverlappedRW.hEvent = %d,\n", HandleNumber(m_hPipe.get()), 1);
    return kOk;
}

Result CUsbLink::EnableMutex(uint8_t enable) {
    m_bMutexEnabled = enable;
    if (!enable) {
        m_hMutexRW.reset();
        return kOk;
    }
    // A lock already open is kept even if the path has changed since, so a new path needs CloseUsb
    // or a disable first.
    if (m_hMutexRW || m_szSymbolicLink.empty()) return kOk;
    std::string name = MutexNameForPath(m_szSymbolicLink);
    Result error = kOk;
    bool existed = false;
    m_hMutexRW = OpenNamedLock(name, &error, &existed);
    // The trace shows 183 when the lock already existed, which is normal while another process
    // uses the same printer and does not count as a failure.
    DebugPrint("CUsbLink::EnableMutex(szMutexName=\"%s\"), m_hMutexRW = %d, error = %d,\n", name.c_str(),
               HandleNumber(m_hMutexRW.get()), existed ? 183 : static_cast<int>(error));
    return m_hMutexRW ? kOk : error;
}

bool CUsbLink::LockLink() {
    if (!m_bMutexEnabled || !m_hMutexRW) return true;
    Result r = m_hMutexRW->Lock();
    if (r != kOk) LogPrint(kLogResults, "CUsbLink::LockLink(), the printer lock failed, dwError = %d,\n", r);
    return r == kOk;
}

bool CUsbLink::UnlockLink() {
    if (m_bMutexEnabled && m_hMutexRW) m_hMutexRW->Unlock();
    return true;
}

// Sends the data in chunks and records how it went for the next ReadData and DiscardStaleInput.
// *written counts the bytes sent even when the result is a failure.
Result CUsbLink::WriteData(const uint8_t* data, uint32_t length, uint32_t* written) {
    LogPrint(kLogSteps, "Begin CUsbLink::WriteData(), dwBytesToWrite = %d, m_hPipe = %d, m_dwTimeOutW = %d,\n", length,
             HandleNumber(m_hPipe.get()), m_dwTimeOutW);
    uint32_t dummy = 0;
    if (!written) written = &dummy;
    *written = 0;
    if (!data) return kErrInvalidParameter;
    if (!m_hPipe) return kErrInvalidHandle;
    Result result = kOk;
    uint32_t remaining = length;
    while (remaining > 0) {
        // With a limit of 0x40000, 0x50000 bytes go out as 0x40000 and then 0x10000.
        uint32_t chunk = std::min(remaining, m_dwMaxChunk);
        const uint8_t* p = data + *written;
        LogData(kLogChunks, p, chunk, kDataSent);
        uint32_t count = 0;
        result = SingleWrite(m_hPipe.get(), p, chunk, &count, m_dwTimeOutW);
        remaining -= count;
        *written += count;
        LogPrint(kLogSteps,
                 "CUsbLink::WriteData(), SingleWrite() return %d, dwWriteLen = %d, BytesWritten = %d, "
                 "dwWriteAmount = %d,\n",
                 result, chunk, count, *written);
        // Only a failure that moved nothing ends the loop. After a partial one the rest is tried
        // from where it stopped, and that call's result replaces the earlier one. Empty writes
        // cannot spin here, as SingleWrite turns them into kErrBadLength.
        if (count == 0 && result != kOk) break;
    }
    if (result != kOk) m_bOutOfStep = 1;
    if (result == kErrIoIncomplete) m_bUnanswered = 1;  // the printer takes no more
    // Cleared after each write that was tried, so that ReadData can tell silence from a reply that
    // broke off.
    m_bHeard = 0;
    LogData(kLogResults, data, std::min<uint32_t>(*written, 256), kDataSent);
    if (*written > 256) LogPrint(kLogResults, "\t dwDataLen = %d, dwSendRtrn = %d,\n", length, *written);
    return result;
}

Result CUsbLink::ReadData(uint8_t* buffer, uint32_t size, uint32_t* read) {
    LogPrint(kLogSteps, "Begin CUsbLink::ReadData(), m_hPipe = %d, m_dwTimeOutR = %d,\n", HandleNumber(m_hPipe.get()),
             m_dwTimeOutR);
    uint32_t dummy = 0;
    if (!read) read = &dummy;
    *read = 0;
    if (!buffer) return kErrInvalidParameter;
    if (!m_hPipe) return kErrInvalidHandle;
    std::memset(buffer, 0, size);
    Result result = kOk;
    if (size > 0) {
        uint32_t count = 0;
        // One read only, so a long reply may need further calls; InputWaiting tells whether more
        // is there.
        result = SingleRead(m_hPipe.get(), buffer, std::min(size, m_dwMaxChunk), &count, m_dwTimeOutR);
        LogPrint(kLogSteps, "CUsbLink::ReadData(), SingleRead() return %d, dwReadLen = %d, BytesRead = %d\n", result,
                 std::min(size, m_dwMaxChunk), count);
        *read += count;
    }
    if (result != kOk) m_bOutOfStep = 1;
    // Silence after what was sent, not the missing rest of a reply that began.
    if (result == kErrIoIncomplete && !m_bHeard) m_bUnanswered = 1;
    if (result == kOk && *read > 0) {
        m_bHeard = 1;
        m_dwGone = kOk;  // whatever it sent, the printer is there
    }
    LogData(kLogResults, buffer, std::min<uint32_t>(*read, 256), kDataReceived);
    return result;
}

Result CUsbLink::DiscardStaleInput(std::vector<uint8_t>* late) {
    if (!m_hPipe) return kOk;
    // A line in step waits 0 ms, so a normal exchange is not delayed.
    const uint32_t waitMs = m_bOutOfStep ? m_dwTimeOutR : 0;
    if (m_bOutOfStep)
        LogPrint(kLogSteps, "CUsbLink::DiscardStaleInput(), out of step, waiting up to %d ms for a late reply,\n",
                 waitMs);
    return SettleInput(waitMs, false, late);
}

void CUsbLink::AbandonDataPhase() {
    if (!m_hPipe) return;
    // The printer's own transfer time-out is not known here; both of ours together outlast it.
    const uint32_t quietMs = m_dwTimeOutR + m_dwTimeOutW;
    LogPrint(kLogSteps, "CUsbLink::AbandonDataPhase(), a data phase may be open, quiet for %d ms,\n", quietMs);
    // The result can be dropped, since a failure stays in m_dwGone for the next GoneFailure.
    SettleInput(quietMs, true, nullptr);
}

Result CUsbLink::SettleInput(uint32_t waitMs, bool wholeWait, std::vector<uint8_t>* late) {
    Clock& clock = CurrentClock();
    const uint64_t until = clock.Now() + waitMs;
    DroppedInput dropped = m_hPipe->DiscardInput(waitMs);
    uint64_t total = dropped.bytes;
    // Taken before the loop replaces dropped: the caller gets the first bytes of the first
    // discard, not of later ones.
    if (late) *late = dropped.first;
    // Input that came ends a wait early; a quiet wait goes on for the rest of its time. A
    // discard that dropped nothing has waited all it was given (or cannot tell): done.
    for (uint64_t now = clock.Now(); wholeWait && dropped.bytes > 0 && !dropped.Endless() && now < until;
         now = clock.Now()) {
        // now < until holds here, so the difference cannot wrap. With a wait of 10000 ms and input
        // dropped at 3000, the next discard gets 7000.
        dropped = m_hPipe->DiscardInput(static_cast<uint32_t>(until - now));
        total += dropped.bytes;
    }
    Result gone = kOk;
    // Endless input outranks silence. For silence, total covers all rounds, so a byte dropped in
    // any of them shows that the printer is still there.
    if (dropped.Endless()) gone = kErrInvalidData;
    else if (m_bUnanswered && total == 0) gone = kErrIoIncomplete;
    // The wait has been spent, so the next discard does not repeat it; a lasting failure lives on
    // in m_dwGone, which ReadData clears once bytes arrive.
    m_bOutOfStep = m_bUnanswered = 0;
    if (gone) {
        m_dwGone = gone;
        LogPrint(kLogResults, "CUsbLink::SettleInput(), %s, every exchange now ends with %d,\n",
                 gone == kErrInvalidData ? "the device never stops sending" : "no late reply either", gone);
    }
    return gone;
}

Result CUsbLink::GoneFailure() {
    // The extra try is spent even when the printer is not gone. m_dwGone itself stays, so after a
    // try that brings no reply the next call fails again.
    const bool oneMoreTry = m_bOneMoreTry;
    m_bOneMoreTry = 0;
    return oneMoreTry ? kOk : m_dwGone;
}

Result CUsbLink::SingleWrite(DeviceIo* handle, const uint8_t* data, uint32_t length, uint32_t* written,
                             uint32_t timeoutMs) {
    *written = 0;
    if (!handle) return kErrInvalidHandle;
    uint32_t retries = 0;
    for (;;) {
        uint32_t count = 0;
        Result r = handle->Write(data + *written, length - *written, &count, timeoutMs);
        *written += count;
        LogPrint(kLogIo, "CUsbLink::SingleWrite, Write return %d, dwWritten = %d, dwLength = %d,\n", r, *written,
                 length);
        if (r != kOk) {
            LogPrint(kLogIo,
                     "CUsbLink::SingleWrite, GetOverlapResult return false, dwWritten = %d, dwLastError = %d, "
                     "dwRetry = %d\n",
                     *written, r, retries);
            LogData(kLogIo, data, std::min<uint32_t>(length, 10), kDataSent);
            handle->Cancel();
            return r;
        }
        if (*written >= length) return kOk;
        // Empty writes are counted in total, not in a row. Five are let pass; after them the next
        // write that leaves data over, even one that moved some, ends with kErrBadLength.
        if (retries >= 5) return kErrBadLength;
        if (count == 0) ++retries;
    }
}

Result CUsbLink::SingleRead(DeviceIo* handle, uint8_t* buffer, uint32_t length, uint32_t* read, uint32_t timeoutMs) {
    *read = 0;
    if (!handle) return kErrInvalidHandle;
    std::memset(buffer, 0, length);
    uint32_t count = 0;
    Result r = handle->Read(buffer, length, &count, timeoutMs);
    if (r != kOk) {
        LogPrint(kLogIo, "CUsbLink::SingleRead, GetOverlapResult return false, dwRead = %d, dwLastError = %d\n", count,
                 r);
        handle->Cancel();
        return r;
    }
    // An empty read counts as a failure, so kOk with a nonzero length means at least one byte. The
    // code is not kErrIoIncomplete, so ReadData marks the line out of step but not unanswered.
    if (count == 0 && length != 0) {
        handle->Cancel();
        return kErrBadLength;
    }
    *read = count;
    LogPrint(kLogIo, "CUsbLink::SingleRead, dwRead = %d,\n", count);
    return kOk;
}

}  // namespace halvex
