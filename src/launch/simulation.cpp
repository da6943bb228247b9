#include "launch/simulation.h"

#include <cstdlib>

#include "models/models.h"
#include "platform/clock.h"
#include "platform/smartcard.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "sim/smartcard_sim.h"

namespace halvex {

namespace {

// The default simulated printer: direct-to-card with a magnetic encoder.
constexpr int kDefaultSimulatedModel = model::kQ56M;

// The simulated printer, and its smart-card reader as the current one: the chip answers
// when the simulated card sits at the contacts.
class InProcessSimulation : public Simulation {
public:
    explicit InProcessSimulation(const SimScenario& scenario)
        : m_reader(m_environment.Add(scenario)), m_readerScope(m_reader) {}

private:
    SimEnvironment m_environment;
    SimSmartCardReader m_reader;
    ScopedSmartCardReader m_readerScope;
};

// The tool's waits on a virtual clock, for the tests of the command-line tool.
class VirtualTime : public Simulation {
public:
    VirtualTime() : m_scope(m_clock) {}

private:
    VirtualClock m_clock;
    ScopedClock m_scope;
};

// The simulated printer on a virtual clock: every pause of the tool and the printer passes at
// once. Chosen with HALVEX_SIM_VIRTUAL_CLOCK=1.
class VirtualTimeSimulation : public Simulation {
public:
    explicit VirtualTimeSimulation(const SimScenario& scenario) : m_simulation(scenario) {}

private:
    VirtualTime m_time;
    InProcessSimulation m_simulation;
};

bool VirtualClockWanted() {
    const char* env = std::getenv("HALVEX_SIM_VIRTUAL_CLOCK");
    return env && std::string(env) == "1";
}

bool IsHexProductId(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

std::optional<int> ResolveSimulatedModel(const std::string& text) {
    if (text.empty()) return kDefaultSimulatedModel;
    if (IsHexProductId(text)) {
        char* end = nullptr;
        unsigned long pid = std::strtoul(text.c_str() + 2, &end, 16);
        if (*end != '\0' || pid > 0xFFFF) return std::nullopt;
        return FindModelByUsbId(MakeUsbId(static_cast<uint16_t>(pid)));
    }
    int model = SimModelFromText(text);
    if (model < 0) return std::nullopt;
    return model;
}

std::unique_ptr<Simulation> StartSimulation(const std::string& modelText, const std::string& scenarioFile,
                                            std::string* error) {
    SimScenario scenario = SimScenario::ForModel(kDefaultSimulatedModel);
    if (!scenarioFile.empty() && !LoadSimScenario(scenarioFile, &scenario, error)) return nullptr;
    if (!modelText.empty() || scenarioFile.empty()) {
        std::optional<int> model = ResolveSimulatedModel(modelText);
        if (!model) {
            *error = "unknown model \"" + modelText + "\" for --simulate (halvex-fix models lists them)";
            return nullptr;
        }
        SimScenario forModel = SimScenario::ForModel(*model);
        scenario.model = forModel.model;
        if (*model == model::kUnlisted) scenario.productId = static_cast<uint16_t>(std::strtoul(modelText.c_str() + 2, nullptr, 16));
    }
    if (VirtualClockWanted()) return std::make_unique<VirtualTimeSimulation>(scenario);
    return std::make_unique<InProcessSimulation>(scenario);
}

std::unique_ptr<Simulation> StartVirtualTimeForTests() {
    return VirtualClockWanted() ? std::make_unique<VirtualTime>() : nullptr;
}

}  // namespace halvex
