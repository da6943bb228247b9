// The print head: its voltage DAC, its serial number, the reading after a renewal, and the
// renewal and voltage step sequences.
#include <algorithm>
#include <cstring>
#include <string>

#include "models/models.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/info_queries.h"
#include "service/factory_fn.h"
#include "service/print_head_table.h"

namespace halvex {

namespace {

constexpr int kWriteRounds = 3;
constexpr uint32_t kReadBackPauseMs = 100;
constexpr uint32_t kResistanceSettleMs = 2000;
constexpr int kHeadSensorAfterRenew = 26;
constexpr int kDacMax = 255;

}  // namespace

Result CFactoryFn::ReadDacValue(int32_t* value) {
    Result result = Send(cmd::ReadDac(cmd::kDacHeadVoltage));
    int32_t v = IntegerReply(result);
    if (value) *value = v;
    return result;
}

Result CFactoryFn::WriteDacValue(int value) {
    // The DAC is one byte: a value beyond it must not wrap round to the other end.
    value = std::clamp(value, 0, kDacMax);
    const int address = IsRetransferModel(m_nModelSN) ? cmd::kNvramHeadVoltageRetransfer : cmd::kNvramHeadVoltage;
    Result result = kOk;
    for (int round = 0; round < kWriteRounds; ++round) {
        Send(cmd::SetHeadVoltageDac(value));
        Send(cmd::StoreNvram(address, value));
        CurrentClock().Sleep(kReadBackPauseMs);
        int32_t readBack = 0;
        result = ReadDacValue(&readBack);
        if (result == kOk && readBack == value) return kOk;
    }
    // Never read back as written: the head does not have the value, whatever the reads said.
    return result != kOk ? result : kErrInvalidData;
}

Result CFactoryFn::WriteTphSerialNumber(const std::wstring& serial) {
    const std::string text = ToNarrow(serial);
    Result result = kOk;
    for (int round = 0; round < kWriteRounds; ++round) {
        Send(cmd::WritePrintHeadSerial(text));
        CurrentClock().Sleep(kReadBackPauseMs);
        char readBack[kReplyBytes] = {};
        result = m_pCmd ? m_pCmd->GetPrinterInfoText(static_cast<int>(PrinterInfoId::kPrintHeadSerial), readBack,
                                                     sizeof readBack)
                        : kErrNoLink;
        if (result == kOk && text == readBack) return kOk;
    }
    return result != kOk ? result : kErrInvalidData;
}

Result CFactoryFn::ReadHeadSensorAfterRenew(int32_t* value) {
    // A printer reporting a status gets the resistance reading forced around the read.
    const bool forced = GetDeviceStatus(true) != 0;
    if (forced) {
        Send(cmd::HeadResistanceBegin());
        CurrentClock().Sleep(kResistanceSettleMs);
    }
    Result result = ReadSensorValue(kHeadSensorAfterRenew, value);
    if (forced) {
        // The forcing is always ended; a failed reading stays the result.
        Result ended = Send(cmd::HeadResistanceEnd());
        if (result == kOk) result = ended;
    }
    return result;
}

bool CFactoryFn::ReadModuleFlags(uint8_t* moduleByte, Result* result) {
    constexpr size_t kModuleByte = 5;
    if (moduleByte) *moduleByte = 0;
    const Result query = Send(cmd::BusyState());
    if (result) *result = query;
    if (query != kOk) return false;
    if (moduleByte) *moduleByte = ReplyByte(kModuleByte);
    return true;
}

uint32_t CFactoryFn::GetDeviceStatus(bool all) {
    if (!m_pCmd) return kErrNoLink;
    uint32_t status = 0;
    m_pCmd->CheckDeviceStatus(&status, all ? 1 : 0);
    return status;
}

Result CFactoryFn::RenewPrintHead(const std::wstring& headCode, int resistance, Result* serialResult) {
    Result serial = WriteTphSerialNumber(headCode);
    if (serialResult) *serialResult = serial;
    WriteDacValue(DacForResistance(PrintHeadTableForModel(m_nModelSN), resistance));
    return ReadHeadSensorAfterRenew();
}

Result CFactoryFn::StepPrintHeadDac(int step, int32_t* newDac, int32_t* oldDac) {
    if (newDac) *newDac = 0;
    if (oldDac) *oldDac = 0;
    int32_t current = 0;
    if (Result read = ReadDacValue(&current)) return read;
    if (oldDac) *oldDac = current;
    const int32_t next = std::clamp(current + step, 0, kDacMax);
    if (newDac) *newDac = next;
    return WriteDacValue(next);
}

}  // namespace halvex
