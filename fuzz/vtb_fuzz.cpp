// Voice-pack table: records and the clip lookup (byte-wise, then through the legacy decoder),
// checked against the plain walk over every record that the indexed lookup replaced.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/vpk.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "text_util.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The lookup as a walk: the first record whose eight bytes equal the clip's first eight (NUL
// padded) ignoring ASCII case, else the first whose decoded name lower-cased equals the clip
// lower-cased.
std::optional<std::size_t> reference_find(const corvale::VpkIndex& index, std::string_view clip) {
    std::array<std::uint8_t, 8> key{};
    std::copy_n(clip.begin(), std::min<std::size_t>(clip.size(), 8), key.begin());
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        const auto name = index.records[i].name;
        bool same = true;
        for (std::size_t j = 0; j < 8 && same; ++j) {
            same = corvale::ascii::lower(static_cast<char>(name[j])) == corvale::ascii::lower(static_cast<char>(key[j]));
        }
        if (same) return i;
    }
    const std::string wanted = corvale::archive_detail::unicode_lower(clip);
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        const auto name = index.records[i].name;
        const std::string decoded = corvale::encoding::decode_auto(corvale::ByteView(name));
        if (corvale::archive_detail::unicode_lower(decoded) == wanted) return i;
    }
    return std::nullopt;
}

void same_as_reference(const corvale::VpkIndex& index, std::string_view clip) {
    check(index.find(clip) == reference_find(index, clip));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::VpkIndex index = corvale::VpkIndex::parse(corvale::ByteView(data, size));
    check(index.records.size() == size / 12);
    for (std::size_t i = 0; i < index.records.size() && i < 32; ++i) {
        const auto name = index.records[i].name;
        std::size_t length = 0;
        while (length < 8 && name[length] != 0) ++length;
        const std::string text(reinterpret_cast<const char*>(name.data()), length);
        const std::string raw(reinterpret_cast<const char*>(name.data()), 8);
        const std::string decoded = corvale::encoding::decode_auto(corvale::ByteView(name));
        std::string upper = decoded;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        for (const std::string& probe : {text, raw, decoded, upper, text + "x"}) same_as_reference(index, probe);

        bool padded = true;
        for (std::size_t j = length; j < 8; ++j) padded = padded && name[j] == 0;
        if (!padded) continue;
        // A NUL-padded name always finds a record (this one or an earlier equal one).
        const auto hit = index.find(text);
        check(hit.has_value() && *hit <= i);
    }
    // The range a clip read takes lies inside data files of several sizes.
    const std::uint64_t data_sizes[] = {0, size, std::uint64_t{1} << 31, UINT64_MAX};
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        for (const std::uint64_t data_size : data_sizes) {
            const auto range = corvale::vfs::voice_clip_range(index, i, data_size);
            const std::int64_t offset = index.records[i].offset;
            check(range.has_value() == (offset >= 0 && static_cast<std::uint64_t>(offset) <= data_size));
            if (range) check(range->first <= data_size && range->second <= data_size - range->first);
        }
    }
    const std::string probe(reinterpret_cast<const char*>(data), size < 10 ? size : 10);
    if (const auto hit = index.find(probe)) check(*hit < index.records.size());
    same_as_reference(index, probe);
    // The probe's text through the decoder: a name that only the second search can find.
    if (size >= 8) same_as_reference(index, corvale::encoding::decode_auto(corvale::ByteView(data, 8)));
    return 0;
}
