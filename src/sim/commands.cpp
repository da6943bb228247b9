/*
 * Splits a command line at its semicolons into a frame and reads decimal arguments strictly.
 * Malformed numbers come back as nullopt, so a caller can tell them from a real zero.
 */
#include "sim/commands.h"

#include <cerrno>
#include <cstdlib>

namespace halvex {

SimFrame ParseSimFrame(std::string_view text) {
    SimFrame frame;
    frame.text = std::string(text);
    size_t start = 0;
    bool first = true;
    // Empty fields are kept: "a;;b" gives mnemonic "a" and arguments "" and "b", and an empty text
    // gives an empty mnemonic without arguments.
    for (;;) {
        size_t semi = text.find(';', start);
        std::string field(text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (first) frame.mnemonic = std::move(field);
        else frame.args.push_back(std::move(field));
        first = false;
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return frame;
}

std::optional<int64_t> SimParseInt(const std::string& text) {
    // Eighteen characters, sign included, fit int64_t, so strtoll below cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<int64_t> SimParseInt(const std::string& text, int64_t low, int64_t high) {
    auto v = SimParseInt(text);
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
}

}  // namespace halvex
