#include "corvale/engine/picture_path.hpp"

#include "corvale/core/ascii.hpp"
#include "corvale/core/codec.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"

namespace corvale {

namespace {

// Bytes of one character in Shift_JIS: 1 for ASCII, the half-width katakana and the two
// single-byte symbols, 2 otherwise (characters Shift_JIS cannot hold count as a double-byte one).
// A byte that starts no character is taken as one byte.
std::size_t sjis_width(std::string_view character) {
    if (character.size() == 1) return 1;
    return codec::encode_sjis(character).size() == 1 ? 1 : 2;
}

// The leading characters whose Shift_JIS form fits in two bytes, at least one character.
std::string_view sub_folder(std::string_view text) {
    std::size_t end = 0;
    std::size_t bytes = 0;
    while (end < text.size() && bytes < 2) {
        std::size_t next = end;
        utf8::next(text, next);
        bytes += sjis_width(text.substr(end, next - end));
        if (bytes > 2 && end != 0) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

void append_picture_path(std::string& out, std::string_view name) {
    const std::string_view text = utf8::trim_space(name);
    if (text.find('\\') != std::string_view::npos || text.find('/') != std::string_view::npos) {
        out.append(text);
        if (!ascii::ends_with_icase(text, ".dwq")) out.append(".dwq");
        return;
    }
    out.append("dwq\\");
    if (text.size() > 1) out.append(sub_folder(text)).append("\\");
    out.append(text).append(".dwq");
}

std::string resolve_picture_path(std::string_view name) {
    std::string path;
    append_picture_path(path, name);
    return path;
}

std::string resolve_picture_variation(const StoryState& story, std::int32_t layer, std::string_view name,
                                      const Vars& vars) {
    std::string text(utf8::trim_space(name));
    if (layer >= 0 && static_cast<std::size_t>(layer) < story.layer_variation_vars.size()) {
        const std::int32_t v = story.layer_variation_vars[static_cast<std::size_t>(layer)];
        const auto values = vars.values();
        if (v >= 1 && static_cast<std::size_t>(v) < values.size()) {
            const std::int32_t x = values[static_cast<std::size_t>(v)];
            if (x > 1) text += "__" + std::to_string(x);
        }
    }
    return resolve_picture_path(text);
}

}  // namespace corvale
