#pragma once
#include <cstdint>
#include <string_view>

namespace korvan::host {

// The UTF-8 spelling of the code page 437 glyph shown for a byte (00h shows blank).
std::string_view Cp437Glyph(std::uint8_t byte);

}  // namespace korvan::host
