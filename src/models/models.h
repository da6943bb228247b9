// The printer model table: one row per model of the family, indexed by model number.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvex {

// USB vendor id of every printer of the family.
constexpr uint16_t kVendorId = 0xE4A7;
// Number of model rows; the table holds one terminator row after them.
constexpr int kModelRows = 54;

struct ModelRecord {
    int32_t number;         // equal to the row index; -1 in the terminator row
    uint32_t usbId;         // vendor id << 16 | product id
    uint32_t dotsPerLine;   // print head width in dots
    uint32_t linesPerCard;  // print lines along the card
    uint32_t typeClass;     // 0 to 7
    uint32_t featureBits;   // see kFeature* below
    const wchar_t* displayName;
};

// Feature bits carried in the table (the tool decides by the predicates, not by these).
constexpr uint32_t kFeatureBit01 = 0x01;
constexpr uint32_t kFeatureRewrite = 0x02;
constexpr uint32_t kFeatureRetransfer = 0x04;
constexpr uint32_t kFeature600Dpi = 0x08;
constexpr uint32_t kFeatureBit10 = 0x10;

// Combines the family's vendor id with a product id.
constexpr uint32_t MakeUsbId(uint16_t productId) { return (uint32_t(kVendorId) << 16) | productId; }

// The record of a model number; the terminator row for a number outside 0..53.
const ModelRecord& GetModelRecord(int number);
// The number of the first row 0..53 whose usb id equals usbId, else -1.
int FindModelByUsbId(uint32_t usbId);
// The film (retransfer) models.
bool IsRetransferModel(int number);
// The 600-dpi models: the retransfer models other than the G150.
bool Is600DpiModel(int number);
// The display name of a model; nullptr outside 0..53.
const wchar_t* GetModelDisplayName(int number);
// A model by display name ("Halvex G250") or by the name without its brand ("G250"),
// ignoring case; full names are tried first; the first matching row wins; -1 when none.
int FindModelByName(std::string_view name);

namespace model {

// A printer of the vendor whose product id is in no row.
constexpr int kUnlisted = -1;
// The generic model; also the model of a closed connection.
constexpr int kGeneric = 0;

constexpr int kQ51 = 1;
constexpr int kQ51R = 2;
constexpr int kQ53 = 3;
constexpr int kQ56 = 4;
constexpr int kQ56K = 5;
constexpr int kQ56M = 6;
constexpr int kQ53J = 7;
constexpr int kQ56J = 8;
constexpr int kV17 = 9;
constexpr int kQ56R = 10;
constexpr int kCarvixNB19 = 11;
constexpr int kBrimvalePVM27 = 12;
constexpr int kBrimvalePVM64 = 13;
constexpr int kLumoraG7 = 14;
constexpr int kOstrelRV17 = 15;
constexpr int kG150 = 16;
constexpr int kG250 = 17;
constexpr int kG250K = 18;
constexpr int kG250M = 19;
constexpr int kV17Second = 20;  // the second "Halvex V17" row, product id 0x0005
constexpr int kBrimvalePVM73 = 21;
constexpr int kZentilJ48E = 22;
constexpr int kOstrelKV82 = 23;
constexpr int kOstrelKL41 = 24;
constexpr int kTesmarZQ39S = 25;
constexpr int kKavorF26 = 26;
constexpr int kKavorF13 = 27;
constexpr int kOstrelKL41D = 28;
constexpr int kBrimvalePVM27K = 29;
constexpr int kQ51K = 30;
constexpr int kOstrelKL41NA = 31;
constexpr int kQ53NB = 32;
constexpr int kOstrelKL41NB = 33;
constexpr int kBrimvalePVM27NB = 34;
constexpr int kPexwinTY46 = 35;
constexpr int kPexwinTY46NB = 36;
constexpr int kOstrelKL41ParenD = 37;
constexpr int kBrimvalePVM64K = 38;
constexpr int kOrlundWF34MB = 39;
constexpr int kTesmarZQT12 = 40;
constexpr int kQ58 = 41;
constexpr int kQ59 = 42;
constexpr int kQ61 = 43;
constexpr int kQ53A = 44;
constexpr int kQ53E = 45;
constexpr int kQ56A = 46;
constexpr int kQ56C = 47;
constexpr int kQ56E = 48;
constexpr int kQ56G = 49;
constexpr int kOstrelKL41C = 50;
constexpr int kQ53I = 51;
constexpr int kQ56I = 52;
constexpr int kQ56L = 53;

// Rewrite-card models (Q51R, Q56R): rewrite test chart, ribbon prompt variant.
bool IsRewriteCardModel(int number);
// Models whose chart is sent with 420-line colour panels (Q53J, Q56J).
bool UsesShortColourPanels(int number);
// Models that get "Gkt";"dp" before the chart print task (both V17 rows).
bool NeedsChartPrintPrelude(int number);
// Models that test one magnetic card over and over (Q51, Q51R, Q56M).
bool IsSingleCardMagModel(int number);
// The model whose card-present sensor reads inverted (KL41N-A).
bool HasInvertedCardSensor(int number);
// Models that get setting flag bits 0 and 2 (instead of bit 0) before the ADF test.
bool UsesAdfFlagBits0And2(int number);

}  // namespace model
}  // namespace halvex
