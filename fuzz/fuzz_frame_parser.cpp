// The simulator's frame parser over any byte stream, cut into writes by the input: once
// with a sink that announces data phases of the lengths the input gives, once feeding a
// whole simulated printer (its command handlers included) on the virtual clock.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/clock.h"
#include "sim/frame_parser.h"
#include "sim/printer.h"

namespace {

class Sink : public halvex::SimFrameSink {
public:
    int64_t OnFrame(std::string_view text) override {
        if (text.empty() || text[0] != 'X') return -1;
        return static_cast<int64_t>(text.size() * 3);
    }
    void OnData(std::vector<uint8_t>&&) override {}
    void OnViolation(halvex::SimViolationKind kind, std::string) override { halvex::SimViolationName(kind); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    if (mode & 1) {
        VirtualClock clock;
        ScopedClock scoped(clock);
        SimPrinter printer(SimScenario::ForModel(1 + mode / 2 % 20));
        while (!input.Empty()) {
            std::vector<uint8_t> chunk = input.Block(true);
            printer.Receive(chunk.data(), chunk.size());
            std::vector<uint8_t> reply;
            while (printer.TakeReply(&reply)) {
            }
            printer.SenderWaiting();
        }
    } else {
        SimFrameParser parser;
        Sink sink;
        while (!input.Empty()) {
            std::vector<uint8_t> chunk = input.Block();
            parser.Feed(chunk.data(), chunk.size(), sink);
            if (input.Byte() & 1) parser.SenderWaiting(sink);
        }
    }
    return 0;
}
