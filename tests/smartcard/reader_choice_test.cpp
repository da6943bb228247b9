// Which smart-card reader the front ends get: the simulated printer's while simulating, the
// PC/SC reader when they install it, the reader that never opens otherwise.
#include <gtest/gtest.h>

#include <string>

#include "launch/simulation.h"
#include "launch/smartcard_reader.h"
#include "platform/smartcard_pcsc.h"

namespace halvex {
namespace {

TEST(SmartCardReaderChoice, SimulationBringsItsReaderAndTakesItAway) {
    EXPECT_EQ(CurrentSmartCardReader().Init(100, 115200), 0);
    {
        std::string error;
        auto simulation = StartSimulation("", "", &error);
        ASSERT_TRUE(simulation) << error;
        SmartCardHandle h = CurrentSmartCardReader().Init(100, 115200);
        EXPECT_NE(h, 0);
        EXPECT_EQ(CurrentSmartCardReader().Exit(h), 0);
    }
    EXPECT_EQ(CurrentSmartCardReader().Init(100, 115200), 0);
}

TEST(SmartCardReaderChoice, PcscReaderIsCurrentWhileInstalled) {
    SmartCardReader* before = &CurrentSmartCardReader();
    {
        auto installed = InstallPcscSmartCardReader("Contact");
        ASSERT_TRUE(installed);
        EXPECT_EQ(&CurrentSmartCardReader(), &installed->Reader());
        auto* pcsc = dynamic_cast<PcscSmartCardReader*>(&installed->Reader());
        ASSERT_NE(pcsc, nullptr);
        EXPECT_EQ(pcsc->ReaderNamePart(), "Contact");
    }
    EXPECT_EQ(&CurrentSmartCardReader(), before);
}

}  // namespace
}  // namespace halvex
