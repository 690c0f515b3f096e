#include "corvale/engine/picture_path.hpp"

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {

std::string resolve_picture_path(std::string_view name) {
    const std::string text(utf8::trim_space(name));
    if (text.find('\\') != std::string::npos || text.find('/') != std::string::npos) {
        if (ascii::ends_with_icase(text, ".dwq")) return text;
        return text + ".dwq";
    }
    if (text.size() <= 1) return "dwq\\" + text + ".dwq";
    return "dwq\\" + text.substr(0, 2) + "\\" + text + ".dwq";
}

}  // namespace corvale
