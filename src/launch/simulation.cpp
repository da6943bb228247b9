#include "launch/simulation.h"

#include <cstdlib>

#include "launch/front_end_options.h"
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

// What a technician does at the printer for each of the tool's prompts, before Retry.
void PutInRibbon(SimState& s, const char* type) {
    s.ribbon.installed = true;
    s.ribbon.type = type;
}
void TakeOutCards(SimState& s) {
    s.hopper.clear();
    if (s.cardInside) s.output.push_back(*s.cardInside);
    s.cardInside.reset();
    s.place = SimCardPlace::None;
}
struct PromptAction {
    const wchar_t* prompt;
    void (*act)(SimPrinter& printer);
};
constexpr PromptAction kTechnician[] = {
    {L"Please take off ribbon!", [](SimPrinter& p) { p.Edit([](SimState& s) { s.ribbon.installed = false; }); }},
    {L"Please put in YMCKO ribbon!", [](SimPrinter& p) { p.Edit([](SimState& s) { PutInRibbon(s, "YMCKO"); }); }},
    {L"Please put in K ribbon!", [](SimPrinter& p) { p.Edit([](SimState& s) { PutInRibbon(s, "K"); }); }},
    {L"Please put in YMCK ribbon!", [](SimPrinter& p) { p.Edit([](SimState& s) { PutInRibbon(s, "YMCK"); }); }},
    {L"Please put in 1/2ymcKO-n ribbon!",
     [](SimPrinter& p) { p.Edit([](SimState& s) { PutInRibbon(s, "YMCKO-FN"); }); }},
    {L"Please close door!", [](SimPrinter& p) { p.Edit([](SimState& s) { s.coverOpen = false; }); }},
    {L"Please open door!", [](SimPrinter& p) { p.Edit([](SimState& s) { s.coverOpen = true; }); }},
    {L"Please take out card!", [](SimPrinter& p) { p.Edit(TakeOutCards); }},
    // Every card prompt but the last asks for cards in the hopper.
    {L"Please put in one white card!", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in clean card!", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in one smart card!", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in one RF card!", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in magnetic stripe card!", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in rewrite card.", [](SimPrinter& p) { p.LoadCards(1); }},
    {L"Please put in printed rewrite card.", [](SimPrinter& p) { p.LoadCards(1); }},
};

// The simulated printer, and its smart-card reader as the current one: the chip answers
// when the simulated card sits at the contacts.
class InProcessSimulation : public Simulation {
public:
    explicit InProcessSimulation(const SimScenario& scenario)
        : m_reader(m_environment.Add(scenario)), m_readerScope(m_reader) {}

    bool DoAsPrompted(const std::wstring& prompt) override {
        for (const PromptAction& action : kTechnician) {
            if (prompt != action.prompt) continue;
            action.act(m_environment.Printer());
            return true;
        }
        return false;
    }

private:
    SimEnvironment m_environment;
    SimSmartCardReader m_reader;
    ScopedSmartCardReader m_readerScope;
};

// The tool's waits on a virtual clock, for the tests of the command-line tool.
class VirtualTime : public Simulation {
public:
    VirtualTime() : m_scope(m_clock) {}
    bool DoAsPrompted(const std::wstring&) override { return false; }  // no simulated printer to act

private:
    VirtualClock m_clock;
    ScopedClock m_scope;
};

// The simulated printer on a virtual clock: every pause of the tool and the printer passes at
// once. Chosen with HALVEX_SIM_VIRTUAL_CLOCK=1.
class VirtualTimeSimulation : public Simulation {
public:
    explicit VirtualTimeSimulation(const SimScenario& scenario) : m_simulation(scenario) {}
    bool DoAsPrompted(const std::wstring& prompt) override { return m_simulation.DoAsPrompted(prompt); }

private:
    VirtualTime m_time;
    InProcessSimulation m_simulation;
};

bool VirtualClockWanted() {
    const char* env = std::getenv("HALVEX_SIM_VIRTUAL_CLOCK");
    return env && std::string(env) == "1";
}

// Whether a --simulate text names the printer by its product ID ("0x0302") rather than by model.
bool NamesProductId(const std::string& text) {
    return text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

std::optional<int> ResolveSimulatedModel(const std::string& text) {
    if (text.empty()) return kDefaultSimulatedModel;
    if (NamesProductId(text)) {
        std::optional<uint16_t> pid = ParseProductId(text);
        if (!pid) return std::nullopt;
        return FindModelByUsbId(MakeUsbId(*pid));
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
        if (*model == model::kUnlisted) scenario.productId = ParseProductId(modelText);
    }
    if (VirtualClockWanted()) return std::make_unique<VirtualTimeSimulation>(scenario);
    return std::make_unique<InProcessSimulation>(scenario);
}

std::unique_ptr<Simulation> StartVirtualTimeForTests() {
    return VirtualClockWanted() ? std::make_unique<VirtualTime>() : nullptr;
}

}  // namespace halvex
