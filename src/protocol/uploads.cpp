// Heating table slots and the two uploads with a data phase: heating tables ("Xcb") and
// image planes ("Xzl").
#include <cstring>
#include <new>

#include "platform/resources.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

namespace {

constexpr const char* kTableResourceType = "BIN_FILE";

// The slots that are sent, in sending order, with the panel each goes under. The rewrite
// table goes twice, once for each rewrite pass.
struct SlotPanel {
    size_t slot;
    const char* panel;
};
constexpr SlotPanel kSendOrder[] = {
    {0, cmd::panel::kYellow},  {1, cmd::panel::kMagenta}, {2, cmd::panel::kCyan},     {3, cmd::panel::kBlack},
    {4, cmd::panel::kOverlay}, {5, cmd::panel::kRewrite}, {5, cmd::panel::kRewrite2}, {6, cmd::panel::kRe},
    {7, cmd::panel::kR},       {8, cmd::panel::kUv},
};

}  // namespace

void CHlxCmd::SetHeatingTableResId(std::span<const int32_t, kHeatingTableSlots> ids) {
    for (size_t slot = 0; slot < kHeatingTableSlots; ++slot) {
        if (m_lpTableBuf[slot] || ids[slot] == 0) continue;
        std::span<const uint8_t> table = FindResource(kTableResourceType, ids[slot]);
        if (table.empty()) continue;
        auto* buffer = new (std::nothrow) uint8_t[table.size()];
        if (!buffer) continue;
        std::memcpy(buffer, table.data(), table.size());
        m_lpTableBuf[slot] = buffer;
        m_dwTableLen[slot] = static_cast<uint32_t>(table.size());
        DebugPrint("CHlxCmd::SetHeatingTableResId(%d), nTableId = %d, lpBuf = %p, dwBuf = %d,\n", int(slot), ids[slot],
                   static_cast<void*>(buffer), m_dwTableLen[slot]);
    }
}

Result CHlxCmd::SendHeatingTable(const char* panel, const uint8_t* data, uint32_t size) {
    // Without data the printer would wait for a data phase that never comes.
    Result result = data ? DoCommand(cmd::HeatingTable(size, panel ? panel : ""), data, size) : kErrInvalidParameter;
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults, "==>SendHeatingTable(%s):: return = %d, m_dwRecvResponse = %d,\n\n",
                             panel ? panel : "", result, m_dwRecvResponse);
    DebugPrint("==>SendHeatingTable(%s):: return = %d,\n", panel ? panel : "", result);
    return result;
}

Result CHlxCmd::SendHeatingTableAll() {
    for (const SlotPanel& entry : kSendOrder) {
        if (!m_lpTableBuf[entry.slot]) continue;
        Result result = SendHeatingTable(entry.panel, m_lpTableBuf[entry.slot], m_dwTableLen[entry.slot]);
        if (result != kOk) return result;
    }
    return kOk;
}

Result CHlxCmd::SendPrintData(const char* panel, int32_t lines, int32_t fourth, const uint8_t* data, uint32_t size) {
    Command command = cmd::PrintData(size, panel ? panel : "", lines, fourth);
    Result result = data ? DoCommand(command, data, size) : kErrInvalidParameter;
    // The fields in the order the line has always shown them: fourth before lines.
    const char* format = "==>SendPrintData(%s,%s,%s,%s,%s):: return = %d, m_dwRecvResponse = %d,\n";
    const std::string& sizeText = command.args[0];
    const std::string& panelText = command.args[1];
    const std::string& linesText = command.args[2];
    const std::string& fourthText = command.args[3];
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults, format, command.mnemonic, panelText.c_str(), fourthText.c_str(),
                             linesText.c_str(), sizeText.c_str(), result, m_dwRecvResponse);
    DebugPrint(format, command.mnemonic, panelText.c_str(), fourthText.c_str(), linesText.c_str(), sizeText.c_str(),
               result, m_dwRecvResponse);
    return result;
}

}  // namespace halvex
