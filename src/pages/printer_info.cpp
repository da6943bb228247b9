#include "pages/printer_info.h"

#include <cwchar>

#include "models/models.h"
#include "pages/printer_scope.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/info_queries.h"
#include "protocol/status_codes.h"
#include "service/print_head_table.h"

namespace halvex {

const std::array<const wchar_t*, kInfoRows> kInfoRowLabels = {
    L"Model",
    L"PSAM UID",
    L"Firmware version",
    L"Printer status",
    L"Printer serial number",
    L"Printer region",
    L"Print head serial number",
    L"Print count",
    L"Unclean count",
    L"Magnetic stripe count",
    L"Contact smart card count",
    L"Contactless smart card count",
    L"Print Position Calibration Values",
    L"Ribbon type",
    L"Ribbon count",
    L"Ribbon region",
    L"Ribbon UID",
    L"Ribbon extended info",
    L"Print head voltage",
    L"Film count",
    L"Film UID",
};

namespace {

constexpr Result kRibbonMissing43 = kStatusBase + 0x43;
constexpr Result kRibbonMissing45 = kStatusBase + 0x45;
constexpr int32_t kRibbon200m = 210000, kRibbon100m = 105000;

// The single-colour ribbons, whose length the initial count tells.
bool IsSingleColourRibbon(uint8_t code) {
    switch (code) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 13: return true;
    default: return false;
    }
}

std::wstring InfoText(CHlxCmd& cmd, PrinterInfoId id, Result* first) {
    char text[32] = {};
    NoteFailure(first, cmd.GetPrinterInfoText(static_cast<int>(id), text, sizeof text));
    return ToWide(std::string(text));
}

int32_t ValueOf(CHlxCmd& cmd, const Command& command, Result* first) {
    NoteFailure(first, cmd.DoCommand(command));
    return cmd.GetResponseValue();
}

using InfoRows = std::array<std::wstring, kInfoRows>;

void ReadRibbonRows(CHlxCmd& cmd, InfoRows& v, Result* failed) {
    uint8_t type = kRibbonTypeUnknown;
    int32_t remain = 0, origin = 0;
    char region[kRegionChars + 1] = {};
    uint16_t ext = 0;
    NoteFailure(failed, cmd.GetRibbonInfo(&type, &remain, &origin, region, &ext));
    if (type == kRibbonTypeUnknown) return;
    v[kRowRibbonUid] = InfoText(cmd, PrinterInfoId::kRibbonUid, failed);
    const wchar_t* name = RibbonDisplayName(type);
    v[kRowRibbonType] = name ? name : L"";
    if (IsSingleColourRibbon(type) && origin == kRibbon200m) v[kRowRibbonType] += L"  (200m)";
    if (IsSingleColourRibbon(type) && origin == kRibbon100m) v[kRowRibbonType] += L"  (100m)";
    v[kRowRibbonCount] = PrinterInfoPage::RibbonCountText(remain);
    v[kRowRibbonExt] = ToWide(Format("%04X", ext));
    v[kRowRibbonRegion] = ToWide(std::string(region));
}

// The factory offsets 1 to 3, then the user offsets 1 to 3, each followed by ", ".
std::wstring PositionsText(CHlxCmd& cmd, Result* failed) {
    std::wstring positions;
    for (cmd::OffsetCopy copy : {cmd::OffsetCopy::Factory, cmd::OffsetCopy::User})
        for (int position = 1; position <= 3; ++position) {
            // Only the low byte counts, as a signed value.
            int8_t offset = static_cast<int8_t>(ValueOf(cmd, cmd::ReadPosition(copy, position), failed) & 0xFF);
            positions += std::to_wstring(offset) + L", ";
        }
    return positions;
}

// Every row of the opened printer of page; failed keeps the first command that failed.
InfoRows ReadRows(PrinterInfoPage& page, int model, Result* failed) {
    CFactoryFn& fn = page.m_FactoryFn;
    CHlxCmd& cmd = *fn.Cmd();
    InfoRows v;
    uint32_t status = 0;
    NoteFailure(failed, cmd.CheckDeviceStatus(&status, 1));
    v[kRowStatus] = status == 0 ? page.Tr(L"Ready") : fn.GetAlertText(status);

    v[kRowModel] = InfoText(cmd, PrinterInfoId::kModelCode, failed);
    v[kRowFirmware] = InfoText(cmd, PrinterInfoId::kFirmwareVersion, failed);
    v[kRowSerial] = InfoText(cmd, PrinterInfoId::kPrinterSerial, failed);
    v[kRowRegion] = InfoText(cmd, PrinterInfoId::kPrinterRegion, failed);
    v[kRowHeadSerial] = InfoText(cmd, PrinterInfoId::kPrintHeadSerial, failed);
    v[kRowPsamUid] = InfoText(cmd, PrinterInfoId::kPsamUid, failed);

    // A printer that reports its ribbon missing is not asked for one.
    if (status != kRibbonMissing43 && status != kRibbonMissing45) ReadRibbonRows(cmd, v, failed);

    if (IsRetransferModel(model)) {
        uint8_t filmType = kRibbonTypeUnknown;
        int32_t remain = 0, origin = 0;
        char region[kRegionChars + 1] = {};
        NoteFailure(failed, cmd.GetFilmInfo(&filmType, &remain, &origin, region, nullptr));
        v[kRowFilmCount] = std::to_wstring(remain);
        v[kRowFilmUid] = InfoText(cmd, PrinterInfoId::kFilmUid, failed);
    }

    v[kRowPrintCount] = std::to_wstring(ValueOf(cmd, cmd::ReadCounter(cmd::Counter::Prints), failed));
    v[kRowUncleanCount] = std::to_wstring(ValueOf(cmd, cmd::ReadCounter(cmd::Counter::Unclean), failed));
    v[kRowMagCount] = std::to_wstring(ValueOf(cmd, cmd::ReadCounter(cmd::Counter::MagStripe), failed));
    v[kRowContactCount] = std::to_wstring(ValueOf(cmd, cmd::ReadCounter(cmd::Counter::ContactCard), failed));
    v[kRowContactlessCount] = std::to_wstring(ValueOf(cmd, cmd::ReadCounter(cmd::Counter::ContactlessCard), failed));

    v[kRowPositions] = PositionsText(cmd, failed);

    // A DAC that was not read gives no voltage (0 would read as the highest one).
    Result dacRead = kOk;
    int32_t dac = ValueOf(cmd, cmd::ReadDac(cmd::kDacHeadVoltage), &dacRead);
    NoteFailure(failed, dacRead);
    if (dacRead == kOk) v[kRowHeadVoltage] = ToWide(Format("%.3fv", VoltageForDac(PrintHeadTableForModel(model), dac)));
    return v;
}

// The rows under their English labels, and the print count and head voltage as numbers, for
// the history only (the front ends show the translated rows).
void SetRecordedRows(const InfoRows& values, PageOutcome& out) {
    OutcomeValue::Record rows;
    for (int row = 0; row < kInfoRows; ++row) rows.emplace_back(WideToUtf8(kInfoRowLabels[row]), values[row]);
    out.Set("info", std::move(rows), ValueShow::kRecordOnly);
    wchar_t* end = nullptr;
    const std::wstring& count = values[kRowPrintCount];
    const long long prints = std::wcstoll(count.c_str(), &end, 10);
    if (!count.empty() && end && *end == 0) out.Set("print_count", prints, ValueShow::kRecordOnly);
    const std::wstring& voltage = values[kRowHeadVoltage];
    const double volts = std::wcstod(voltage.c_str(), &end);
    if (!voltage.empty() && end && *end == L'v') out.Set("head_voltage", volts, ValueShow::kRecordOnly);
}

}  // namespace

std::wstring PrinterInfoPage::RibbonCountText(int32_t count) {
    switch (count) {
    case kLevelHigh: return L"H";
    case kLevelMedium: return L"M";
    case kLevelLow: return L"L";
    default: return std::to_wstring(count);
    }
}

PageOutcome PrinterInfoPage::ReadPrinter() {
    PageOutcome out = BeginOutcome();
    // A visit's reading: the history keeps its rows, so the head voltage and the print count
    // can be followed from visit to visit.
    NameOperation(out, "info.read");
    PrinterScope printer(*this);
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    const int model = m_FactoryFn.m_nModelSN;
    const wchar_t* name = GetModelDisplayName(model);
    out.Set("model", model, ValueShow::kJsonOnly);
    out.Set("name", name ? std::wstring(name) : m_FactoryFn.m_szModelName, ValueShow::kJsonOnly);
    // A read that failed somewhere is no success, though the rows show what could be read.
    const InfoRows values = ReadRows(*this, model, &out.result);
    printer.Close();

    OutcomeValue::List rows;
    for (int row = 0; row < kInfoRows; ++row) {
        m_ui.SetListCell(row, 1, values[row]);
        const std::wstring label = Tr(kInfoRowLabels[row]);
        rows.emplace_back(OutcomeValue::Record{{"label", label}, {"value", values[row]}});
        // Added, not Set: two translated labels may read alike.
        out.values.push_back({WideToUtf8(label), values[row], ValueShow::kTextOnly});
    }
    out.Set("rows", std::move(rows), ValueShow::kJsonOnly);
    SetRecordedRows(values, out);
    return FinishOutcome(std::move(out));
}

}  // namespace halvex
