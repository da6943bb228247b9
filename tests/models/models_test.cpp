/*
 * Checks the table of printer models, the lookups into it and the per-model predicates, without a
 * device. The row number is the common key: the lookups by USB id and by name return one, and the
 * table and the predicates take one. A number outside the table gives a terminator record rather
 * than an error, and a lookup that finds nothing gives kUnlisted. Some facts are held twice, as
 * feature bits in the table and as fixed lists in the predicates, so a changed row may need a
 * change there and in the expected values below.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "models/models.h"

namespace halvex {
namespace {

TEST(ModelTable, RowsAreNumberedByIndexAndCarryTheVendorId) {
    for (int i = 0; i < kModelRows; ++i) {
        const ModelRecord& r = GetModelRecord(i);
        EXPECT_EQ(r.number, i);
        // The upper 16 bits of the USB id hold the vendor and the lower 16 the product id.
        EXPECT_EQ(r.usbId >> 16, kVendorId) << "row " << i;
        ASSERT_NE(r.displayName, nullptr);
        EXPECT_STREQ(GetModelDisplayName(i), r.displayName);
        // Only the three head/card geometries of the family exist.
        bool known = (r.dotsPerLine == 672 && r.linesPerCard == 1012) ||
                     (r.dotsPerLine == 768 && r.linesPerCard == 1030) ||
                     (r.dotsPerLine == 1536 && r.linesPerCard == 2060);
        EXPECT_TRUE(known) << "row " << i;
        EXPECT_LE(r.typeClass, 7u) << "row " << i;
        // Feature bits lie within the five lowest bits, so a further one needs this limit raised
        // as well.
        EXPECT_EQ(r.featureBits & ~0x1Fu, 0u) << "row " << i;
    }
}

TEST(ModelTable, OutsideTheRowsGivesTheTerminator) {
    for (int n : {-1, kModelRows, 1000, -54}) {
        const ModelRecord& r = GetModelRecord(n);
        EXPECT_EQ(r.number, -1);
        EXPECT_EQ(r.usbId, 0xFFFFFFFFu);
        EXPECT_EQ(r.dotsPerLine, 672u);
        EXPECT_EQ(r.linesPerCard, 1012u);
        EXPECT_EQ(r.typeClass, 0u);
        EXPECT_EQ(r.featureBits, 0u);
        // The terminator carries a printable name, but GetModelDisplayName answers a null pointer
        // for the same number, so its callers have to test for that.
        EXPECT_STREQ(r.displayName, L"null");
        EXPECT_EQ(GetModelDisplayName(n), nullptr);
    }
}

struct RowCase {
    int number;
    const wchar_t* name;
    // The product id alone; MakeUsbId puts the vendor id above it before the comparison.
    uint16_t pid;
    uint32_t dots, lines, typeClass, features;
};

TEST(ModelTable, SampleRowsHoldEveryField) {
    const RowCase cases[] = {
        {0, L"Halvex MB", 0xFF53, 672, 1012, 0, 0x00},       {5, L"Halvex Q56K", 0x0101, 672, 1012, 6, 0x01},
        {9, L"Halvex V17", 0x0004, 672, 1012, 2, 0x11},      {15, L"Ostrel-R-V17", 0x4004, 672, 1012, 2, 0x11},
        {16, L"Halvex G150", 0x0301, 768, 1030, 3, 0x05},    {19, L"Halvex G250M", 0x0402, 1536, 2060, 0, 0x0D},
        {20, L"Halvex V17", 0x0005, 672, 1012, 2, 0x11},     {29, L"Brimvale PVM27K", 0x2106, 672, 1012, 4, 0x00},
        {37, L"Ostrel KL41(D)", 0x4041, 672, 1012, 2, 0x01}, {38, L"Brimvale PVM64K", 0x2101, 672, 1012, 5, 0x01},
        {42, L"Halvex Q59", 0x0007, 672, 1012, 1, 0x10},     {49, L"Halvex Q56G", 0x06C1, 672, 1012, 7, 0x01},
        {53, L"Halvex Q56L", 0x0661, 672, 1012, 7, 0x01},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.number);
        const ModelRecord& r = GetModelRecord(c.number);
        EXPECT_STREQ(r.displayName, c.name);
        EXPECT_EQ(r.usbId, MakeUsbId(c.pid));
        EXPECT_EQ(r.dotsPerLine, c.dots);
        EXPECT_EQ(r.linesPerCard, c.lines);
        EXPECT_EQ(r.typeClass, c.typeClass);
        EXPECT_EQ(r.featureBits, c.features);
    }
}

TEST(ModelTable, ProductIdsAreUniqueAndOnlyV17NameRepeats) {
    std::set<uint32_t> ids;
    std::set<std::wstring> names;
    std::set<int> repeatedNameRows;
    for (int i = 0; i < kModelRows; ++i) {
        EXPECT_TRUE(ids.insert(GetModelRecord(i).usbId).second) << "row " << i;
        // insert reports false for the later of two equal names, so the set ends up holding the
        // second V17 row and not the first.
        if (!names.insert(GetModelDisplayName(i)).second) repeatedNameRows.insert(i);
    }
    EXPECT_EQ(repeatedNameRows, std::set<int>{model::kV17Second});
    EXPECT_STREQ(GetModelDisplayName(model::kV17), GetModelDisplayName(model::kV17Second));
    EXPECT_NE(GetModelRecord(model::kV17).usbId, GetModelRecord(model::kV17Second).usbId);
}

// The predicates are fixed lists; the feature bits must say the same thing.
TEST(ModelPredicates, AgreeWithFeatureBits) {
    // Three numbers beyond each end are included: the terminator's feature bits are 0, so all
    // three predicates must be false there.
    for (int i = -3; i < kModelRows + 3; ++i) {
        uint32_t bits = GetModelRecord(i).featureBits;
        EXPECT_EQ(IsRetransferModel(i), (bits & kFeatureRetransfer) != 0) << i;
        EXPECT_EQ(Is600DpiModel(i), (bits & kFeature600Dpi) != 0) << i;
        EXPECT_EQ(model::IsRewriteCardModel(i), (bits & kFeatureRewrite) != 0) << i;
        // Every 600-dpi model is a retransfer model with the wide head.
        if (Is600DpiModel(i)) {
            EXPECT_TRUE(IsRetransferModel(i));
            EXPECT_EQ(GetModelRecord(i).dotsPerLine, 1536u);
        }
    }
}

TEST(ModelPredicates, G150IsRetransferButNot600Dpi) {
    int n = FindModelByUsbId(MakeUsbId(0x0301));
    EXPECT_EQ(n, model::kG150);
    EXPECT_TRUE(IsRetransferModel(n));
    EXPECT_FALSE(Is600DpiModel(n));
    EXPECT_TRUE(Is600DpiModel(model::kG250));
    EXPECT_FALSE(IsRetransferModel(model::kQ56));
    EXPECT_FALSE(IsRetransferModel(model::kUnlisted));
}

TEST(ModelPredicates, BehaviourListsNameTheRightModels) {
    std::set<int> adf, single, inverted, shortPanels, prelude;
    for (int i = 0; i < kModelRows; ++i) {
        if (model::UsesAdfFlagBits0And2(i)) adf.insert(i);
        if (model::IsSingleCardMagModel(i)) single.insert(i);
        if (model::HasInvertedCardSensor(i)) inverted.insert(i);
        if (model::UsesShortColourPanels(i)) shortPanels.insert(i);
        if (model::NeedsChartPrintPrelude(i)) prelude.insert(i);
    }
    // The sets are compared whole, so a model added to or dropped from a predicate fails here
    // until the set is changed too. Row 15, the Ostrel-R-V17, has the same geometry, type class
    // and feature bits as the V17 rows 9 and 20, yet it is not in the prelude set, so that
    // predicate cannot be derived from those fields.
    EXPECT_EQ(adf, (std::set<int>{31, 32, 33, 34, 36, 39, 42, 44, 45, 51}));
    EXPECT_EQ(single, (std::set<int>{1, 2, 6}));
    EXPECT_EQ(inverted, (std::set<int>{31}));
    EXPECT_EQ(shortPanels, (std::set<int>{7, 8}));
    EXPECT_EQ(prelude, (std::set<int>{9, 20}));
}

TEST(FindModelByUsbId, FirstMatchOrUnlisted) {
    EXPECT_EQ(FindModelByUsbId(MakeUsbId(0xFF53)), model::kGeneric);
    EXPECT_EQ(FindModelByUsbId(MakeUsbId(0x0004)), model::kV17);
    EXPECT_EQ(FindModelByUsbId(MakeUsbId(0x0005)), model::kV17Second);
    EXPECT_EQ(FindModelByUsbId(MakeUsbId(0x0661)), model::kQ56L);
    EXPECT_EQ(FindModelByUsbId(MakeUsbId(0x1234)), model::kUnlisted);
    // Another vendor's device with a known product id is not a family model.
    EXPECT_EQ(FindModelByUsbId(0x12340301u), model::kUnlisted);
    // The terminator row is never matched.
    EXPECT_EQ(FindModelByUsbId(0xFFFFFFFFu), model::kUnlisted);
    // Going from a row to its id and back works because the ids are unique; for a duplicate the
    // search would return the earlier row.
    for (int i = 0; i < kModelRows; ++i) EXPECT_EQ(FindModelByUsbId(GetModelRecord(i).usbId), i);
}

// Each named constant is the row of the model it names.
TEST(ModelConstants, NameTheirRows) {
    const std::pair<int, const wchar_t*> cases[] = {
        {model::kGeneric, L"Halvex MB"},
        {model::kQ51, L"Halvex Q51"},
        {model::kQ51R, L"Halvex Q51R"},
        {model::kQ56, L"Halvex Q56"},
        {model::kQ56M, L"Halvex Q56M"},
        {model::kQ53J, L"Halvex Q53J"},
        {model::kQ56J, L"Halvex Q56J"},
        {model::kV17, L"Halvex V17"},
        {model::kQ56R, L"Halvex Q56R"},
        {model::kG150, L"Halvex G150"},
        {model::kG250, L"Halvex G250"},
        {model::kV17Second, L"Halvex V17"},
        {model::kOstrelKL41NA, L"Ostrel KL41N-A"},
        {model::kQ53NB, L"Halvex Q53N-B"},
        {model::kOstrelKL41NB, L"Ostrel KL41N-B"},
        {model::kBrimvalePVM27NB, L"Brimvale PVM27N-B"},
        {model::kPexwinTY46NB, L"Pexwin TY46N-B"},
        {model::kOrlundWF34MB, L"Orlund WF34M-B"},
        {model::kQ59, L"Halvex Q59"},
        {model::kQ53A, L"Halvex Q53A"},
        {model::kQ53E, L"Halvex Q53E"},
        {model::kQ53I, L"Halvex Q53I"},
        {model::kOstrelKL41ParenD, L"Ostrel KL41(D)"},
        {model::kTesmarZQT12, L"Tesmar ZQ-T12"},
    };
    for (const auto& [number, name] : cases) EXPECT_STREQ(GetModelDisplayName(number), name) << number;
}

TEST(FindModelByName, FullShortAndCaseInsensitive) {
    // A name matches either the whole display name or the part after the brand, in any letter
    // case. A beginning such as G25 finds nothing, and neither does the brand alone, the empty
    // string or the terminator's name. Of the two rows called Halvex V17 the search gives the
    // first, row 9; the second can be reached by its USB id.
    const std::pair<const char*, int> cases[] = {
        {"Halvex G250", model::kG250},
        {"g250", model::kG250},
        {"HALVEX g150", model::kG150},
        {"G250K", model::kG250K},
        {"V17", model::kV17},  // first of the two rows
        {"Halvex V17", model::kV17},
        {"Ostrel-R-V17", model::kOstrelRV17},
        {"KL41(D)", model::kOstrelKL41ParenD},
        {"MB", model::kGeneric},
        {"ZQ-T12", model::kTesmarZQT12},
        {"G25", model::kUnlisted},
        {"Halvex", model::kUnlisted},
        {"", model::kUnlisted},
        {"null", model::kUnlisted},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(FindModelByName(name), number) << name;
}

}  // namespace
}  // namespace halvex
