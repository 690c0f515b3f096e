// Reading the launch JSON. Every key is optional and a value that does not read counts as
// absent, so a host can pass anything here without making creation fail.

#include "launch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

#include "text_util.hpp"

namespace corvale::capi {

using nlohmann::json;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Whole numbers are tried first so that they do not pass through a double, which holds 53 bits:
// 9007199254740993 would come out as 9007199254740992. Other decimals are rounded, "12.6" to 13;
// infinities and NaN count as absent.
std::optional<std::int64_t> read_integer_text(std::string_view raw) {
    const std::string_view text = utf8::trim_space(raw);
    bool overflow = false;
    if (auto value = parse_plain_integer(text, &overflow)) return value;
    const auto number = parse_decimal(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return round_saturating(*number);
}

// The first name, or the alias only when the first name is not in the object at all.
const json* find_key(const json& object, const char* key, const char* alias = nullptr) {
    // A key that is there wins even with a useless value: with "bgm_volume" null and
    // "music_volume" 40 the volume stays unset. The pointer leads into the object and is good only
    // as long as that lives.
    if (auto it = object.find(key); it != object.end()) return &*it;
    if (alias != nullptr) {
        if (auto it = object.find(alias); it != object.end()) return &*it;
    }
    return nullptr;
}

// Takes the null find_key gives for a missing key, so the two can be nested. An empty text counts
// as absent; one of white space alone does so only when trimmed.
std::optional<std::string> read_text(const json* value, bool trim) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string& s = value->get_ref<const std::string&>();
    std::string out = trim ? std::string(utf8::trim_space(s)) : s;
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

// The parser stores a whole number without a minus sign as unsigned, so a plain 5 takes that
// branch, and values past the signed range are capped at its maximum. Booleans, null, arrays and
// objects do not read.
std::optional<std::int64_t> read_json_integer(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(u);
        }
        case json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            return round_saturating(d);
        }
        case json::value_t::string:
            return read_integer_text(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

// Text can give the volume as a percentage or as a fraction of 1; the decimal point tells them
// apart. "1" is read as a whole number and stays 1, while "1.0" becomes 100 and "0.5" becomes 50.
// Results are held to 0 to 100, so "250" gives 100.
std::optional<std::int32_t> read_volume_text(std::string_view raw) {
    const std::string_view text = utf8::trim_space(raw);
    bool overflow = false;
    if (auto value = parse_plain_integer(text, &overflow)) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, 0, 100));
    }
    auto number = parse_decimal(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    double v = *number;
    const bool has_point = text.find('.') != std::string_view::npos;
    if (v >= 0 && v <= 1 && has_point && text.substr(0, 3) != "100") v *= 100;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(round_saturating(v), 0, 100));
}

std::optional<std::int32_t> read_json_volume(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, 100));
        case json::value_t::number_unsigned:
            return static_cast<std::int32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 100));
        case json::value_t::number_float: {
            double d = value.get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            // The fraction range stops short of 1 here, unlike in the text reading: 0.5 gives 50,
            // but the number 1.0 gives 1.
            if (d >= 0 && d < 1) d *= 100;
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(round_saturating(d), 0, 100));
        }
        case json::value_t::string:
            return read_volume_text(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

// Surrounding white space and ASCII case do not matter, so " Yes " is true. Words outside the two
// lists give no answer rather than false, which lets the caller keep its default.
std::optional<bool> read_flag_text(std::string_view raw) {
    const std::string text = ascii::lower(utf8::trim_space(raw));
    if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
    if (text == "0" || text == "false" || text == "no" || text == "off") return false;
    return std::nullopt;
}

// Integers count as true when not zero, -1 and 2 included, but as text only "1" and "0" are read:
// "2" gives nothing. Fractional numbers do not read at all.
std::optional<bool> read_json_flag(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(kInt64Max)) return std::nullopt;
            return u != 0;
        }
        case json::value_t::string:
            return read_flag_text(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

LaunchOptions read_launch_json(const char* text) {
    LaunchOptions out;
    const auto utf8 = utf8_arg(text);
    if (!utf8 || utf8->empty()) return out;
    // With exceptions off, broken JSON comes back as a discarded value, which is no object, so the
    // next line returns the defaults for it as for an array or a bare number.
    const json doc = json::parse(utf8->begin(), utf8->end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return out;

    // Keeps the low 32 bits instead of clamping: 4294967297 becomes 1 and 2147483648 becomes
    // negative.
    auto low32 = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    if (const json* v = find_key(doc, "width")) {
        if (auto n = read_json_integer(*v)) out.width = low32(*n);
    }
    if (const json* v = find_key(doc, "height")) {
        if (auto n = read_json_integer(*v)) out.height = low32(*n);
    }
    if (const json* v = find_key(doc, "target_frame_ms")) {
        // The test is made on the shortened value, the one that is stored: 4294967296 shortens to
        // 0 and the default of 50 stays.
        if (auto n = read_json_integer(*v); n && low32(*n) > 0) out.target_frame_ms = low32(*n);
    }
    if (const json* v = find_key(doc, "seed")) {
        // The seed does not go through read_json_integer, which would cap the upper half of the
        // unsigned range. Negative numbers, fractions and strings leave it 0.
        if (v->is_number_unsigned()) {
            out.seed = v->get<std::uint64_t>();
        } else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
            out.seed = static_cast<std::uint64_t>(v->get<std::int64_t>());
        }
    }
    // An unreadable volume leaves the option empty, which differs from a volume of 0.
    if (const json* v = find_key(doc, "bgm_volume", "music_volume")) out.bgm_volume = read_json_volume(*v);
    if (const json* v = find_key(doc, "se_volume", "sound_volume")) out.se_volume = read_json_volume(*v);
    if (const json* v = find_key(doc, "voice_volume")) out.voice_volume = read_json_volume(*v);
    if (const json* v = find_key(doc, "skip_unread", "skip_unseen")) {
        if (auto f = read_json_flag(*v)) out.skip_unread = *f ? 1 : 0;
    }
    if (const json* v = find_key(doc, "mouse_mode", "virtual_mouse")) {
        // Off is -1 here but 0 for skip_unread above; a flag that does not read sets neither.
        if (auto f = read_json_flag(*v)) out.mouse_mode = *f ? 1 : -1;
    }
    // This path and the fonts folder keep their white space as given; the two custom font texts
    // are trimmed.
    out.translation_font_path = read_text(find_key(doc, "translation_font_path", "font_path"), false);
    out.custom_font_path = read_text(find_key(doc, "custom_font_path"), true);
    out.custom_font_policy = read_text(find_key(doc, "custom_font_policy"), true);
    out.translation_fonts_dir = read_text(find_key(doc, "translation_fonts_dir"), false);
    return out;
}

}  // namespace corvale::capi
