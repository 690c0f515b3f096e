// The save-file inspection: which kind of save file the host's bytes are, and what a save list
// would show of them.

#include "inspect_save.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "corvale/core/utf8.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/text/markup.hpp"
#include "message_text.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

// substr stops at the end of the text, so a text shorter than the prefix compares unequal rather
// than reading past it.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The longest prefix of at most width - 1 bytes that ends between two characters, read back as
// the field would be: up to its first zero byte, invalid sequences replaced.
std::string field(std::string_view text, std::size_t width) {
    // The replacing comes before the measuring, since it can change the length. Without a zero
    // byte, find gives npos and the whole text is taken.
    const std::string valid = lossy_utf8(text.substr(0, text.find('\0')));
    // One byte of the width is left for a terminator, so width must be at least 1. With width 8
    // and three characters of three bytes each, n starts at 7, inside the third character, and
    // steps back to 6: two whole characters stay.
    std::size_t n = std::min(valid.size(), width - 1);
    while (n > 0 && n < valid.size() && (static_cast<unsigned char>(valid[n]) & 0xC0) == 0x80) --n;
    return valid.substr(0, n);
}

std::string trimmed(std::string_view text) { return std::string(utf8::trim_space(text)); }

bool blank(std::string_view text) { return utf8::trim_space(text).empty(); }

}  // namespace

// The chunk names only decide which reader is tried first; the other still gets its turn when that
// one refuses the bytes. Bytes without chunks, or that both readers refuse, keep kind 2 and an
// empty record.
SaveHeader read_save_header(ByteView bytes) {
    SaveHeader header;
    auto chunks = chunk::read_all(bytes);
    if (!chunks || chunks->empty()) return header;
    bool system_like = starts_with(chunk::name_text((*chunks)[0].name), "FILE INFO");
    for (const Chunk& c : *chunks) {
        const std::string name = chunk::name_text(c.name);
        if (starts_with(name, "SYSTEM DATA") || starts_with(name, "MES FLAG") || starts_with(name, "CGFLAG")) {
            system_like = true;
        }
    }
    // Both readers touch the header only after a successful read, so kind and record change
    // together and a failed first try leaves nothing behind for the second.
    auto as_system = [&]() -> bool {
        auto data = SystemData::read(bytes);
        if (!data) return false;
        header.kind = 1;
        header.record = std::move(*data);
        return true;
    };
    auto as_slot = [&]() -> bool {
        auto save = GameSave::read(bytes);
        if (!save) return false;
        header.kind = 0;
        header.record = std::move(*save);
        return true;
    };
    if (system_like) {
        if (!as_system()) as_slot();
    } else {
        if (!as_slot()) as_system();
    }
    return header;
}

// The digest numbers its kinds differently from the header: 1 is a slot, 2 a system file and 0
// neither, where the header has 0, 1 and 2 for these. The record's type decides here, not
// header.kind, and an empty record gives the default digest.
SaveDigest describe_save_text(const SaveHeader& header) {
    SaveDigest d;
    if (const auto* system = std::get_if<SystemData>(&header.record)) {
        const SystemSummary s = system->summary_counts();
        d.kind = 2;
        // No slot number belongs to a system file; describe_save writes a negative slot as null.
        d.slot = -1;
        d.version = s.version;
        d.save_count = s.save_counter;
        d.year = s.saved_at.year();
        d.month = s.saved_at.month();
        d.day = s.saved_at.day();
        d.hour = s.saved_at.hour();
        d.minute = s.saved_at.minute();
        d.second = s.saved_at.second();
        d.header = "SYSTEMDATA";
        d.comment = field("CG: " + std::to_string(s.cg) + ", Scenes: " + std::to_string(s.films) +
                              ", Read: " + std::to_string(s.read_messages),
                          512);
        d.message = field("System data (saves=" + std::to_string(s.save_counter) +
                              ", launches=" + std::to_string(s.launch_counter) + ")",
                          1024);
        return d;
    }
    const auto* save = std::get_if<GameSave>(&header.record);
    if (save == nullptr) return d;
    const GameStatus& st = save->status;
    d.kind = 1;
    d.version = save->info[1];
    // Game status word n: the time block is words 0 to 7, the status words follow.
    d.year = st.saved_at.words[0];
    d.month = st.saved_at.words[1];
    d.day = st.saved_at.words[2];
    // Word 3 of the time block is passed over: the hour is word 4, not the one after the day.
    d.hour = st.saved_at.words[4];
    d.minute = st.saved_at.words[5];
    d.second = st.saved_at.words[6];
    d.game_mode = st.s[4];
    d.save_count = st.s[5];
    d.header = field(save->identifier, 64);
    d.script = field(st.script_name, 256);

    std::string comment;
    // The first of these that is not blank becomes the comment, so their order is the order of
    // preference. When all are blank the comment stays empty and the title falls back to the
    // message.
    for (const std::string* text : {&st.text32, &st.texts256[0], &st.texts256[1], &st.texts256[2], &st.texts256[3]}) {
        if (!blank(*text)) {
            comment = trimmed(*text);
            break;
        }
    }
    d.comment = field(comment, 512);

    const std::string* chosen = nullptr;
    for (const std::string& text : save->messages) {
        if (!blank(text)) {
            chosen = &text;
            break;
        }
    }
    // Texts 4 to 7 stand in only when no saved message has anything to show; the loop ends at the
    // first that is not blank.
    for (std::size_t i = 4; chosen == nullptr && i < 8; ++i) {
        if (!blank(st.texts256[i])) chosen = &st.texts256[i];
    }
    if (chosen != nullptr) {
        // No running engine takes part here, so the strings a message names come from a default
        // set, built once and shared by later calls.
        static const ReplaceStrings defaults;
        // The field reads a character at most four bytes on and never writes fewer bytes than
        // it reads, so the body's first 1024 + 12 bytes decide its first 1024: a saved message
        // of string escapes need not be written out whole.
        constexpr std::size_t kMessageField = 1024;
        const HostMessageTexts texts = convert_message_for_host(std::make_shared<const std::string>(*chosen), &defaults);
        d.message = field(texts.body.head(kMessageField + 12), kMessageField);
    }

    const SlotThumbnail& thumb = save->thumbnail;
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32.
    const std::uint64_t pixels = std::uint64_t{thumb.width} * thumb.height;
    // A picture with fewer pixels than its size claims is left out whole, which keeps the loop
    // below inside the array; pixels beyond the size are ignored.
    if (pixels > 0 && thumb.pixels.size() >= pixels) {
        d.has_thumbnail = true;
        d.thumbnail_width = thumb.width;
        d.thumbnail_height = thumb.height;
        d.thumbnail_rgba.reserve(static_cast<std::size_t>(pixels) * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8040 becomes
            // the bytes FF 80 40 FF. The top byte is not read, and every pixel is made opaque.
            const std::uint32_t p = thumb.pixels[i];
            d.thumbnail_rgba.push_back(static_cast<std::uint8_t>(p >> 16));
            d.thumbnail_rgba.push_back(static_cast<std::uint8_t>(p >> 8));
            d.thumbnail_rgba.push_back(static_cast<std::uint8_t>(p));
            d.thumbnail_rgba.push_back(255);
        }
    }
    return d;
}

// Expects rgba to hold width x height x 4 bytes with no padding between rows, which is what the
// row stride of 0 tells libpng. It does not check this itself.
std::optional<Bytes> encode_png_rgba(const Bytes& rgba, std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer libpng writes nothing and only reports the size needed, so the picture is
    // encoded twice: once to measure, once into memory of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return std::nullopt;
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

// Works in two steps, the header and then its digest, and adds what only the file name can tell:
// the slot number. Without a name of the expected form a slot file keeps slot 0, titled "Slot 1"
// if it has no text.
std::optional<std::string> describe_save(ByteView bytes, std::optional<std::string_view> file_name) {
    const SaveHeader header = read_save_header(bytes);
    if (header.kind == 2) return std::nullopt;
    const SaveDigest d = describe_save_text(header);

    // 64 bits: "data2147483647.sav" shows as slot 2147483648.
    std::int64_t slot = d.slot;
    if (file_name) {
        std::string lower(*file_name);
        // Only ASCII letters are lowered, enough for "DATA12.SAV" to match.
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower.size() > 8 && lower.starts_with("data") && lower.ends_with(".sav")) {
            bool overflow = false;
            // The eight bytes taken off are "data" and ".sav": "data12.sav" has 10, which leaves
            // the 2 of "12". The size test above makes sure at least one is left. A number outside
            // 32 bits leaves the slot as it was.
            if (auto n = parse_plain_integer(std::string_view(lower).substr(4, lower.size() - 8), &overflow);
                n && !overflow && *n >= INT32_MIN && *n <= INT32_MAX) {
                slot = *n;
            }
        }
    }

    nlohmann::json saved_at = nullptr;
    // A year below 1 means no usable time, and both time keys are then null.
    if (d.year >= 1) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        saved_at = text;
    }
    std::string title;
    if (!d.comment.empty()) {
        title = d.comment;
    } else if (!d.message.empty()) {
        title = d.message;
    } else if (slot < 0) {
        title = "Save Data";
    } else {
        title = "Slot " + std::to_string(slot + 1);
    }
    // The message goes below the title only when the comment took the title and the two differ;
    // otherwise the script name does, so the same text is not shown twice.
    const std::string subtitle =
        !d.comment.empty() && !d.message.empty() && d.comment != d.message ? d.message : d.script;
    // Stays null when there is no picture or encoding fails; the thumbnail keys below all follow
    // it, so the document never gives a size without a picture.
    nlohmann::json png = nullptr;
    if (d.has_thumbnail) {
        if (auto encoded = encode_png_rgba(d.thumbnail_rgba, d.thumbnail_width, d.thumbnail_height)) {
            png = base64(*encoded);
        }
    }
    nlohmann::json doc = {
        {"kind", d.kind == 1 ? "slot" : "system"},
        {"slot", slot < 0 ? nlohmann::json(nullptr) : nlohmann::json(slot)},
        {"version", d.version},
        {"save_count", d.save_count},
        {"header_name", d.header},
        {"saved_at", saved_at},
        {"timestamp", saved_at},
        {"game_mode", d.game_mode},
        {"script", d.script},
        {"comment", d.comment},
        {"message", d.message},
        {"title", title},
        {"subtitle", subtitle},
        {"label", title},
        {"hasThumbnail", d.has_thumbnail && !png.is_null()},
        {"thumbnail_width", png.is_null() ? 0u : d.thumbnail_width},
        {"thumbnail_height", png.is_null() ? 0u : d.thumbnail_height},
        {"thumbnail_png", png},
    };
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvale::capi
