// Identity texts, ribbon and film information, and counters, read through the command object.
#include <gtest/gtest.h>

#include <cstring>

#include "models/models.h"
#include "protocol/info_queries.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Asks a simulated printer for its identity texts, ribbon, film and counters, and compares the
// answers with the scenario it was built from. A test fills a SimScenario, builds a SimRig on it
// and queries either through a method of rig.cmd or with a raw command through rig.Do, whose
// number rig.Value then gives. IdentityScenario gives the identity fields texts that differ from
// one another, so an id that fetches the wrong one is noticed.
SimScenario IdentityScenario() {
    SimScenario s = SimScenario::ForModel(model::kG250);
    s.serial = "SIM00042";
    s.firmware = "V3.01";
    s.headSerial = "1X-23456-7890-3200";
    s.region = "APAC";
    s.psamUid = "PSAM77";
    s.ribbon.uid = "RIB-UID";
    s.film.uid = "FILM-UID";
    s.texts = {{"Dbh;bl", "boot 1.2"}, {"Dbh;gui", "gui 4"}, {"Dxl;l", "lot 9"}, {"Dbh;cp", "cp 2"}, {"Dxl;i", "id 5"}};
    return s;
}

TEST(SimInfo, EveryIdentityTextByItsId) {
    SimRig rig(IdentityScenario());
    // Ids 5 and 10 to 13 are answered from the scenario's texts map: 5 gets the entry "Dbh;bl" and
    // 13 gets "Dxl;i".
    const std::pair<int, const char*> expected[] = {
        {1, "G250"},   {2, "V3.01"},   {3, "SIM00042"}, {4, "APAC"},   {5, "boot 1.2"}, {6, "1X-23456-7890-3200"},
        {7, "PSAM77"}, {8, "RIB-UID"}, {9, "FILM-UID"}, {10, "gui 4"}, {11, "lot 9"},   {12, "cp 2"},
        {13, "id 5"},
    };
    for (const auto& [id, text] : expected) {
        // A new zeroed buffer on each pass, so the text of the id before cannot satisfy the
        // comparison.
        char buffer[64] = {};
        EXPECT_EQ(rig.cmd.GetPrinterInfoText(id, buffer, sizeof buffer), kOk) << id;
        EXPECT_STREQ(buffer, text) << id;
    }
}

TEST(SimInfo, ModelCodeOfAnUnlistedProductIdComesFromTheScenario) {
    SimScenario s = SimScenario::ForModel(model::kUnlisted);
    s.productId = 0x7777;
    s.modelCode = "X99";
    SimRig rig(s);
    // The product id appears in the device path as hexadecimal digits, 0x7777 as "pid_7777".
    EXPECT_NE(rig.printer.DevicePath().find("pid_7777"), std::string::npos);
    char buffer[32] = {};
    ASSERT_EQ(rig.cmd.GetPrinterInfoText(1, buffer, sizeof buffer), kOk);
    EXPECT_STREQ(buffer, "X99");
}

TEST(SimInfo, RibbonInformationParsesAsTheToolExpects) {
    SimRig rig;
    uint8_t type = 0;
    int32_t remain = 0, origin = 0;
    char region[16] = {};
    uint16_t ext = 0;
    ASSERT_EQ(rig.cmd.GetRibbonInfo(&type, &remain, &origin, region, &ext), kOk);
    EXPECT_EQ(type, 0);  // YMCKO
    EXPECT_EQ(remain, 850);
    EXPECT_EQ(origin, 1000);
    EXPECT_STREQ(region, "EU");
    EXPECT_EQ(ext, 0x1A2B);
    // Four queries fill the five outputs, and their order is part of the check.
    EXPECT_EQ(rig.TakeFrames(), (std::vector<std::string>{"Ds;1", "Ds;2", "Ds;3", "Ds;5"}));
}

TEST(SimInfo, RibbonReportedAsALevel) {
    SimScenario s;
    s.ribbon.type = "K";
    s.ribbon.level = "M";
    SimRig rig(s);
    uint8_t type = 0;
    // Starts at 7 so that the zero expected below proves the call wrote it. A ribbon known by
    // level has no original count.
    int32_t remain = 0, origin = 7;
    ASSERT_EQ(rig.cmd.GetRibbonInfo(&type, &remain, &origin, nullptr, nullptr), kOk);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(remain, kLevelMedium);
    EXPECT_EQ(origin, 0);
}

TEST(SimInfo, NoRibbonGivesNoType) {
    SimScenario s;
    s.ribbonInstalled = false;
    SimRig rig(s);
    uint8_t type = 0;
    // The other outputs may be null when the caller wants the type alone.
    ASSERT_EQ(rig.cmd.GetRibbonInfo(&type, nullptr, nullptr, nullptr, nullptr), kOk);
    EXPECT_EQ(type, kRibbonTypeUnknown);
}

TEST(SimInfo, FilmOnlyOnRetransferModels) {
    SimRig film(SimScenario::ForModel(model::kG150));
    int32_t remain = 0, origin = 0;
    char region[16] = {};
    ASSERT_EQ(film.cmd.GetFilmInfo(nullptr, &remain, &origin, region, nullptr), kOk);
    EXPECT_EQ(remain, 480);
    EXPECT_EQ(origin, 500);
    EXPECT_STREQ(region, "EU");

    SimRig direct(SimScenario::ForModel(model::kQ56));
    // A printer without film refuses the command itself, while a film printer knows "Dm" and
    // refuses only the item 2. The two error codes keep these cases apart.
    EXPECT_EQ(direct.Do("Dm", "3"), kErrCmdErr);
    EXPECT_EQ(film.Do("Dm", "2"), kErrParaErr);  // the film has no type query
}

TEST(SimInfo, CountersByNumber) {
    SimScenario s;
    // The five values are read back as items 1, 3, 4, 5 and 6. Item 2 has no counter and is
    // refused, so an item number is not an index into this list.
    s.counters = {1234, 56, 78, 9, 10};
    SimRig rig(s);
    const std::pair<const char*, int32_t> expected[] = {{"1", 1234}, {"3", 56}, {"4", 78}, {"5", 9}, {"6", 10}};
    for (const auto& [item, value] : expected) {
        ASSERT_EQ(rig.Do("Dzs", item), kOk) << item;
        EXPECT_EQ(rig.Value(), value) << item;
    }
    EXPECT_EQ(rig.Do("Dzs", "2"), kErrParaErr);
}

}  // namespace
}  // namespace halvex
