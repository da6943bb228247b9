/*
 * Turns raw bytes into wide text by trying one encoding after another: those named by a byte-order
 * mark first, then UTF-8, then one character per byte. The last step accepts any bytes, so there
 * is no result for undecodable input. The UTF-8 decoder gives up on the whole input at its first
 * bad sequence, which lets it serve as the test that tells UTF-8 from 8-bit text.
 */
#include "localization/text_decode.h"

namespace halvex {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

std::wstring DecodeUtf16Le(std::span<const uint8_t> bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        // A pair needs a high surrogate with a low one right after it; the bound on i + 1 keeps
        // the look-ahead inside the bytes.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            uint32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : static_cast<wchar_t>(unit));
    }
    if (bytes.size() % 2 != 0) out.push_back(kReplacement);
    return out;
}

std::wstring WidenBytes(std::span<const uint8_t> bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) out.push_back(static_cast<wchar_t>(b));
    return out;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
    if (bytes.size() < mark.size()) return false;
    size_t i = 0;
    for (uint8_t m : mark)
        if (bytes[i++] != m) return false;
    return true;
}

}  // namespace

std::optional<std::wstring> DecodeUtf8(std::span<const uint8_t> bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = bytes[i];
        size_t len;
        // min is the smallest code point that needs a sequence of this length.
        uint32_t cp, min;
        if (lead < 0x80) {
            len = 1;
            cp = lead;
            min = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            len = 2;
            cp = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
            cp = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
            cp = lead & 0x07;
            min = 0x10000;
        } else return std::nullopt;
        if (bytes.size() - i < len) return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The test against min catches overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::wstring DecodeTextBytes(std::span<const uint8_t> bytes) {
    if (StartsWith(bytes, {0xFF, 0xFE})) return DecodeUtf16Le(bytes.subspan(2));
    const bool utf8Mark = StartsWith(bytes, {0xEF, 0xBB, 0xBF});
    auto body = utf8Mark ? bytes.subspan(3) : bytes;
    // A UTF-8 mark does not bypass the check: an invalid body after it is still widened byte by
    // byte.
    if (auto text = DecodeUtf8(body)) return std::move(*text);
    return WidenBytes(body);
}

}  // namespace halvex
