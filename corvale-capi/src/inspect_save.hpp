#pragma once

// The host's save-file inspection: bytes of a slot or a system file in, a JSON document out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvale/core/bytes.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale::capi {

// Kind 0 a slot, 1 a system file, 2 neither.
struct SaveHeader {
    std::int32_t kind = 2;
    std::variant<std::monostate, GameSave, SystemData> record;
};
SaveHeader read_save_header(ByteView bytes);

// What the document is made from; texts are UTF-8 cut at a character boundary to their widths.
struct SaveDigest {
    std::int32_t kind = 0;
    std::int32_t slot = 0;
    std::int32_t version = 0;
    std::int32_t save_count = 0;
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t game_mode = 0;
    std::uint32_t thumbnail_width = 0;
    std::uint32_t thumbnail_height = 0;
    bool has_thumbnail = false;
    std::string header;
    std::string script;
    std::string comment;
    std::string message;
    Bytes thumbnail_rgba;
};
SaveDigest describe_save_text(const SaveHeader& header);

// The compact document, or none for bytes that are neither kind.
std::optional<std::string> describe_save(ByteView bytes, std::optional<std::string_view> file_name);

// PNG of width x height RGBA bytes; none when encoding fails.
std::optional<Bytes> encode_png_rgba(const Bytes& rgba, std::uint32_t width, std::uint32_t height);

}  // namespace corvale::capi
