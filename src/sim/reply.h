#pragma once
// The reply blocks a printer sends, and the answer of one command handler.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

struct SimState;

// Reply classes: 0 not ready, 1 text, anything else data.
constexpr uint8_t kSimClassNotReady = 0;
constexpr uint8_t kSimClassText = 1;
constexpr uint8_t kSimClassData = 2;

// The reply words the printer answers with.
inline constexpr const char* kSimOk = "OK";
inline constexpr const char* kSimCmdErr = "CMD ERR";
inline constexpr const char* kSimParaErr = "PARA ERR";
inline constexpr const char* kSimTaskNotCreated = "TASK NOT CREATED";
inline constexpr const char* kSimTaskUnava = "TASK UNAVA";

struct SimReply {
    std::vector<uint8_t> block;
    // An accepted upload: the data phase of dataLength bytes follows, handed to onData.
    int64_t dataLength = -1;
    std::function<void(SimState&, const std::vector<uint8_t>&)> onData;
};

namespace simreply {

// Class 1: the text and its NUL.
SimReply Text(std::string_view text);
inline SimReply Ok() { return Text(kSimOk); }
inline SimReply CmdErr() { return Text(kSimCmdErr); }
inline SimReply ParaErr() { return Text(kSimParaErr); }
// Data class: width byte, three bytes not used, then value with width bytes, least
// significant first.
SimReply Value(uint32_t value, int width);
// Data class with the bytes from offset 5 on (width byte 1, the first of them).
SimReply Data(const std::vector<uint8_t>& bytes);
SimReply NotReady();
// "OK", then a data phase of length bytes handed to onData.
SimReply Upload(int64_t length, std::function<void(SimState&, const std::vector<uint8_t>&)> onData);

}  // namespace simreply

}  // namespace halvex
