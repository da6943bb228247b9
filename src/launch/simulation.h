#pragma once
// --simulate: an in-process simulated printer that the ordinary discovery finds.
#include <memory>
#include <optional>
#include <string>

namespace halvex {

class Simulation {
public:
    virtual ~Simulation() = default;
    // The technician answered Retry to the tool's prompt (its English text): where the prompt
    // asks for something to be done at the printer (take off the ribbon, put one in, close
    // the door, put in a card), the simulated printer has it done, as a technician at a real
    // one does before pressing Retry. False for a prompt that asks nothing of the printer.
    virtual bool DoAsPrompted(const std::wstring& prompt) = 0;
};

// The model a --simulate text names: a model number, a display name ("Halvex G250") or its
// short form ("G250"), or a product ID ("0x0302"). Empty text: the default direct-to-card
// model with a magnetic encoder. Nothing for a text that names no model.
std::optional<int> ResolveSimulatedModel(const std::string& text);

// Installs the simulated printer of that model (with the scenario file, if any) until the
// returned object is destroyed; nullptr with *error set when the model or scenario is bad.
std::unique_ptr<Simulation> StartSimulation(const std::string& model, const std::string& scenarioFile,
                                            std::string* error);

// For a test that runs the command line against the printer simulator daemon: the tool's own
// waits on a virtual clock, as --simulate runs them with HALVEX_SIM_VIRTUAL_CLOCK=1, until the
// returned object is destroyed; nothing without that variable.
std::unique_ptr<Simulation> StartVirtualTimeForTests();

}  // namespace halvex
