#pragma once

#include <memory>

#include "corvale/text/font.hpp"

namespace corvale::font {

// As parse_font_bytes, with the error messages of the user's custom font.
Result<std::shared_ptr<const FontFace>> parse_custom_font_bytes(Bytes bytes);

}  // namespace corvale::font
