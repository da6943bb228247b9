#pragma once
// Wide text from the bytes of a language table or an INI file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace halvex {

// UTF-16LE after its byte-order mark, UTF-8 after its byte-order mark, otherwise UTF-8 when
// the bytes are valid UTF-8, otherwise one character per byte (8-bit text). The byte-order
// mark itself is not part of the result. Invalid UTF-16 (a lone surrogate, an odd last
// byte) becomes U+FFFD.
std::wstring DecodeTextBytes(std::span<const uint8_t> bytes);

// Strict UTF-8: nothing when the bytes are not valid UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF are invalid).
std::optional<std::wstring> DecodeUtf8(std::span<const uint8_t> bytes);

}  // namespace halvex
