// The simulator's scenario reader over any text, and the state built from what it accepts.
#include <string>

#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    std::string json(reinterpret_cast<const char*>(data), size);
    SimScenario scenario;
    std::string error;
    if (ParseSimScenario(json, &scenario, &error)) BuildSimState(scenario);
    return 0;
}
