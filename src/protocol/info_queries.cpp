// Printer information queries of CHlxCmd.
#include "protocol/info_queries.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

namespace {

// Asks the printer for identity texts and for ribbon and film data, and turns its text replies
// into codes and numbers. The two consumable getters each fill a ConsumableQuery with commands,
// let QueryConsumable run the needed exchanges into a ConsumableInfo, and hand the values out
// through Store. All exchanges go through DoCommand and share the one reply buffer of the CHlxCmd
// object, so a reply has to be taken out before the next command is sent.
struct RibbonName {
    const char* reply;
    uint8_t code;
    const wchar_t* display;
};

// Matched in this order: the first equal name gives the code.
constexpr RibbonName kRibbonNames[] = {
    {"YMCKO", 0, L"YMCKO"},
    {"YMCKO-F", 2, L"1/2 ymcKO"},
    {"K", 1, L"K"},
    {"YMCKOK", 3, L"YMCKOK"},
    {"KO", 4, L"KO"},
    {"GOLD", 5, L"Gold"},
    {"SILVER", 6, L"Silver"},
    {"WHITE", 7, L"White"},
    {"YMCKOKO-F", 8, L"1/2 ymcKOKO"},
    {"YMCKO-FN", 9, L"1/2 ymcKO-n"},
    {"RYMCK", 10, L"RYMCK"},
    {"UV", 11, L"UV"},
    {"RED", 12, L"Red"},
    {"BLUE", 13, L"Blue"},
    {"YMCXKO", 14, L"YMCXKO"},
    {"YMCK", 100, L"YMCK"},
    {"YMCKK", 101, L"YMCKK"},
    {"YMCK-F", 103, L"1/2 ymcK"},
    {"YMCUvK", 102, L"YMCUvK"},
};

// The text of a successful text reply, or nothing.
std::optional<std::string> TextReply(CHlxCmd& cmd, Result r) {
    // Returns a copy because ReplyText points into the reply buffer, which the next DoCommand
    // clears.
    if (r != kOk || cmd.ReplyClass() != kReplyText) return std::nullopt;
    return std::string(cmd.ReplyText());
}

}  // namespace

uint8_t RibbonTypeFromName(std::string_view name) {
    // Whole names are compared, so "YMCKO-F" gives 2 and is not taken for "YMCKO".
    for (const RibbonName& r : kRibbonNames)
        if (name == r.reply) return r.code;
    return kRibbonTypeUnknown;
}

const wchar_t* RibbonDisplayName(uint8_t code) {
    // Searched rather than indexed: the codes jump from 14 to 100 and the table is not sorted by
    // them.
    for (const RibbonName& r : kRibbonNames)
        if (r.code == code) return r.display;
    return nullptr;
}

// Both outputs must be non-null. strtol stops at the semicolon, so "120;500" gives 120 and 500;
// without a semicolon origin is 0.
void ParseCounts(const char* text, int32_t* remain, int32_t* origin) {
    int32_t r = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    const char* semicolon = std::strchr(text, ';');
    int32_t o = semicolon ? static_cast<int32_t>(std::strtol(semicolon + 1, nullptr, 10)) : 0;
    // A letter also reads as 0, so only then is the first character checked: "L;500" gives
    // kLevelLow and 500, while "0;500" keeps a real 0.
    if (r == 0) {
        switch (text[0]) {
        case 'L': r = kLevelLow; break;
        case 'M': r = kLevelMedium; break;
        case 'H': r = kLevelHigh; break;
        default: break;
        }
    }
    *remain = r;
    *origin = o;
}

Result CHlxCmd::GetPrinterInfoText(int id, char* text, size_t size) {
    std::optional<Command> command = cmd::PrinterInfo(id);
    if (!command) return kErrInvalidParameter;
    Result r = DoCommand(*command);
    // Identity texts come as text replies; a data block is some other command's answer.
    if (r == kOk && ReplyClass() != kReplyText) {
        // Marks the link because the reply belongs to another exchange, so later replies could be
        // mismatched too.
        if (m_pUsbLink) m_pUsbLink->MarkOutOfStep();
        r = kErrInvalidData;
    }
    if (auto reply = TextReply(*this, r); reply && text && size > 0) {
        // One byte is kept for the NUL: with size 8, a text of 12 characters is cut to 7. The size
        // > 0 test keeps size - 1 from wrapping.
        size_t n = std::min(reply->size(), size - 1);
        std::memcpy(text, reply->data(), n);
        text[n] = '\0';
    }
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults, "==>GetPrinterInfoText(%d):: return = %d, szInfoTextA = %s,\n\n", id, r,
                             text && size ? text : "");
    return r;
}

namespace {

// The steps both consumables share; ribbon asks for the type, film does not.
struct ConsumableQuery {
    // Filled by position, and the first three share a type, so swapping them would compile and
    // send the wrong queries.
    Command region, counts, extCode;
    std::optional<Command> type;
};

// These start values are what the caller gets for a step that was skipped or failed.
struct ConsumableInfo {
    uint8_t type = kRibbonTypeUnknown;
    int32_t remain = 0, origin = 0;
    uint16_t ext = 0;
};

// Sends only the exchanges the wanted outputs need; a failed step keeps its start value.
Result QueryConsumable(CHlxCmd& c, const ConsumableQuery& q, bool typeWanted, bool countsWanted, char* regionOut,
                       bool extWanted, ConsumableInfo& info) {
    Result last = kOk;
    if (regionOut) {
        std::string region;
        last = c.DoCommand(q.region);
        // At most 15 characters plus the NUL are written, hence the 16 bytes regionOut must have.
        // A failed query writes an empty string.
        if (auto t = TextReply(c, last)) region = t->substr(0, kRegionChars);
        std::memcpy(regionOut, region.c_str(), region.size() + 1);
    }
    bool typeMatched = true;
    // Wanted counts alone also trigger the type query, since its answer decides whether they are
    // asked for. Film has no type command, so typeMatched stays true.
    if (q.type && (typeWanted || countsWanted)) {
        last = c.DoCommand(*q.type);
        if (auto t = TextReply(c, last)) info.type = RibbonTypeFromName(*t);
        typeMatched = info.type != kRibbonTypeUnknown;  // counts are asked only for a known ribbon
    }
    if (countsWanted && typeMatched) {
        last = c.DoCommand(q.counts);
        if (auto t = TextReply(c, last)) ParseCounts(t->c_str(), &info.remain, &info.origin);
    }
    if (extWanted) {
        last = c.DoCommand(q.extCode);
        // Read as hexadecimal, keeping the low 16 bits: "1A2B" gives 0x1A2B.
        if (auto t = TextReply(c, last)) info.ext = static_cast<uint16_t>(std::strtoul(t->c_str(), nullptr, 16));
    }
    // The result of the last exchange sent, so a later success replaces an earlier failure; kOk
    // when nothing was wanted.
    return last;
}

// The region is absent here because QueryConsumable writes it straight to the caller's buffer.
void Store(const ConsumableInfo& info, uint8_t* type, int32_t* remain, int32_t* origin, uint16_t* ext) {
    if (type) *type = info.type;
    if (remain) *remain = info.remain;
    if (origin) *origin = info.origin;
    if (ext) *ext = info.ext;
}

}  // namespace

Result CHlxCmd::GetRibbonInfo(uint8_t* ribbonType, int32_t* remainCount, int32_t* originCount, char* region,
                              uint16_t* extCode) {
    ConsumableQuery q{cmd::RibbonRegion(), cmd::RibbonCounts(), cmd::RibbonExtendedCode(), cmd::RibbonType()};
    ConsumableInfo info;
    // Non-null pointers turn into the "wanted" flags; one exchange delivers both counts, so either
    // pointer is enough to request it.
    Result r = QueryConsumable(*this, q, ribbonType, remainCount || originCount, region, extCode, info);
    Store(info, ribbonType, remainCount, originCount, extCode);
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults,
                             "==>GetRibbonInfo():: return = %d, byRibbonType = %d, nRemainCount = %d, nOriginCount = "
                             "%d, wExtCode = 0x%04X.\n\n",
                             r, info.type, info.remain, info.origin, info.ext);
    return r;
}

Result CHlxCmd::GetFilmInfo(uint8_t* filmType, int32_t* remainCount, int32_t* originCount, char* region,
                            uint16_t* extCode) {
    ConsumableQuery q{cmd::FilmRegion(), cmd::FilmCounts(), cmd::FilmExtendedCode(), std::nullopt};
    ConsumableInfo info;
    // With no type command, info.type keeps kRibbonTypeUnknown, and filmType receives 255.
    Result r = QueryConsumable(*this, q, false, remainCount || originCount, region, extCode, info);
    Store(info, filmType, remainCount, originCount, extCode);
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults,
                             "==>GetFilmInfo():: return = %d, byFilmType = %d, nRemainCount = %d, nOriginCount = %d, "
                             "wExtCode = 0x%04X.\n\n",
                             r, info.type, info.remain, info.origin, info.ext);
    return r;
}

}  // namespace halvex
