#pragma once
// The PC's code page 437: the glyph each byte shows, and the byte of a glyph.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvan::host {

// The UTF-8 spelling of the code page 437 glyph shown for a byte (00h shows blank).
std::string_view Cp437Glyph(std::uint8_t byte);

// The byte from 80h up whose glyph is the character spelled in UTF-8, or nothing when
// the upper half of code page 437 lacks it. Names use this half only: the glyphs of
// the control bytes and of 7Fh stand for bytes that are no characters of a name.
std::optional<std::uint8_t> Cp437HighByte(std::string_view utf8Character);

}  // namespace korvan::host
