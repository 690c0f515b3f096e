#include "corvale/engine/picture_path.hpp"

#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"

namespace corvale {

namespace {

// ASCII white space plus the Unicode spaces a decoded name may carry (U+3000 above all).
std::size_t space_prefix(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (text.size() >= 3 && text.substr(0, 3) == "\xE3\x80\x80") return 3;
    if (text.size() >= 2 && text.substr(0, 2) == "\xC2\xA0") return 2;
    return 0;
}

std::size_t space_suffix(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (text.size() >= 3 && text.substr(text.size() - 3) == "\xE3\x80\x80") return 3;
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0") return 2;
    return 0;
}

}  // namespace

std::string resolve_picture_path(std::string_view name) {
    while (std::size_t n = space_prefix(name)) name.remove_prefix(n);
    while (std::size_t n = space_suffix(name)) name.remove_suffix(n);
    const std::string text(name);
    if (text.find('\\') != std::string::npos || text.find('/') != std::string::npos) {
        if (ascii::ends_with_icase(text, ".dwq")) return text;
        return text + ".dwq";
    }
    if (text.size() <= 1) return "dwq\\" + text + ".dwq";
    return "dwq\\" + text.substr(0, 2) + "\\" + text + ".dwq";
}

}  // namespace corvale
