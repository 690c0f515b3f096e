#include "corvale/engine/picture_path.hpp"

#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"

namespace corvale {

namespace {

// The Unicode white space characters beyond ASCII, UTF-8 encoded.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::size_t space_prefix(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(static_cast<unsigned char>(text.front()))) return 1;
    for (std::string_view space : kWideSpaces) {
        if (text.substr(0, space.size()) == space) return space.size();
    }
    return 0;
}

std::size_t space_suffix(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(static_cast<unsigned char>(text.back()))) return 1;
    for (std::string_view space : kWideSpaces) {
        if (text.size() >= space.size() && text.substr(text.size() - space.size()) == space) return space.size();
    }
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
