/*
 * Builds the blocks that handlers and faults answer with: a class byte, then either text with its
 * NUL or a data header and its bytes, with long contents cut to keep the block within its limit.
 */
#include "sim/reply.h"

#include <algorithm>

namespace halvex::simreply {

namespace {
// Byte 0 class, byte 1 width, bytes 2 to 4 not used by the readers.
constexpr size_t kDataHeader = 5;
// A reply block is at most this long.
constexpr size_t kMaxBlock = 512;
}  // namespace

SimReply Text(std::string_view text) {
    SimReply r;
    // Leaves room for the class byte and the NUL: 600 characters are cut to 510.
    size_t n = std::min(text.size(), kMaxBlock - 2);
    r.block.reserve(n + 2);
    r.block.push_back(kSimClassText);
    r.block.insert(r.block.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    r.block.push_back(0);
    return r;
}

SimReply Value(uint32_t value, int width) {
    width = std::clamp(width, 1, 4);
    SimReply r;
    r.block.assign(kDataHeader, 0);
    r.block[0] = kSimClassData;
    r.block[1] = static_cast<uint8_t>(width);
    // 0x1234 with width 2 is sent as 0x34, 0x12; bytes above the width are dropped.
    for (int i = 0; i < width; ++i) r.block.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return r;
}

SimReply Data(const std::vector<uint8_t>& bytes) {
    SimReply r;
    size_t n = std::min(bytes.size(), kMaxBlock - kDataHeader);
    r.block.assign(kDataHeader, 0);
    r.block[0] = kSimClassData;
    r.block[1] = 1;
    r.block.insert(r.block.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return r;
}

SimReply NotReady() {
    SimReply r;
    r.block.assign(1, kSimClassNotReady);
    return r;
}

SimReply Upload(int64_t length, std::function<void(SimState&, const std::vector<uint8_t>&)> onData) {
    // The block is a plain "OK"; a dataLength that is not negative makes OnFrame expect a data
    // phase.
    SimReply r = Ok();
    r.dataLength = length;
    r.onData = std::move(onData);
    return r;
}

}  // namespace halvex::simreply
