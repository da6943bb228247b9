#pragma once
// Splitting a fuzzer's input into the pieces a target needs: single bytes and blocks, each
// block led by a one-byte length. Running out gives zeros and empty blocks, never a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvex::fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A block of up to 255 bytes, its length first; with wide set, a two-byte length.
    std::vector<uint8_t> Block(bool wide = false) {
        size_t n = Byte();
        if (wide) n |= size_t(Byte()) << 8;
        n = std::min(n, m_size - std::min(m_at, m_size));
        std::vector<uint8_t> out(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return out;
    }
    std::string Text(bool wide = false) {
        std::vector<uint8_t> b = Block(wide);
        return std::string(b.begin(), b.end());
    }
    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> out(m_data + std::min(m_at, m_size), m_data + m_size);
        m_at = m_size;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace halvex::fuzz
