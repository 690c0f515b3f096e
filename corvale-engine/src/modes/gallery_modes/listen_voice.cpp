// The voice gallery: its voice-flag table, its lines' conditions and the screen.

#include <algorithm>

#include "corvale/core/encoding.hpp"
#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/vars.hpp"

namespace corvale {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kNameBytes = 10;
// Flag numbers the character voice flags can hold (16,384 words of 32 bits).
constexpr std::uint32_t kMaxFlagBit = 524287;

std::uint32_t le32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

bool flag_set(std::span<const std::int32_t> words, std::uint32_t bit) {
    if (bit > kMaxFlagBit || bit / 32 >= words.size()) return false;
    return (static_cast<std::uint32_t>(words[bit / 32]) >> (bit % 32)) & 1u;
}

}  // namespace

VoiceFlagTable VoiceFlagTable::parse(ByteView bytes) {
    VoiceFlagTable table;
    if (bytes.size() < kHeaderSize) return table;
    const auto count = static_cast<std::int32_t>(le32(bytes.data() + 16));
    if (count <= 0) return table;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), (bytes.size() - kHeaderSize) / kRecordSize);
    table.records_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* r = bytes.data() + kHeaderSize + i * kRecordSize;
        VoiceFlagRecord record;
        record.name = encoding::decode_auto(ByteView(r, kNameBytes));
        record.group_position = static_cast<std::int16_t>(static_cast<std::uint16_t>(r[10] | (r[11] << 8)));
        record.flag_bit = le32(r + 12);
        table.records_.push_back(std::move(record));
    }

    table.keys_.reserve(n);
    table.first_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        table.keys_.push_back(folded(table.records_[i].name));
        table.first_.emplace(table.keys_.back(), static_cast<std::uint32_t>(i));
    }
    // A group runs on over every following record whose position is not 0.
    table.group_last_.resize(n);
    for (std::size_t i = n; i-- > 0;) {
        const bool continued = i + 1 < n && table.records_[i + 1].group_position != 0;
        table.group_last_[i] = continued ? table.group_last_[i + 1] : static_cast<std::uint32_t>(i);
    }
    return table;
}

std::optional<std::size_t> VoiceFlagTable::find(std::string_view name) const {
    if (records_.empty()) return std::nullopt;
    const std::string key = folded(name);
    // The probe the data was made for, with its answer for an ordered table: the last of equals.
    std::size_t base = 0, size = records_.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (!(keys_[mid] > key)) base = mid;
        size -= half;
    }
    if (keys_[base] == key) return base;
    // Otherwise the first record of that name.
    if (auto it = first_.find(key); it != first_.end()) return it->second;
    return std::nullopt;
}

namespace voice_gallery {

std::vector<CharaVoiceEntry> parse_lines(const std::vector<std::string>& tokens, const VoiceFlagTable& table,
                                         const Vars& vars) {
    std::vector<CharaVoiceEntry> lines;
    lines.reserve(tokens.size() / 3);
    for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
        CharaVoiceEntry line;
        line.condition_text = tokens[i];
        line.voice = tokens[i + 1];
        line.text = tokens[i + 2];
        const std::string& condition = tokens[i];
        if (!condition.empty() && condition.front() >= '0' && condition.front() <= '9') {
            line.condition = CharaVoiceEntry::Condition::FlagGroup;
            line.number = decimal_or_zero(condition);
            if (auto found = table.find(line.voice)) {
                const std::size_t at = *found;
                const std::int16_t p = table.records()[at].group_position;
                const std::size_t back = p > 0 ? static_cast<std::size_t>(p) : 0;
                line.found = true;
                line.first = at >= back ? at - back : 0;
                line.last = table.group_last(at);
            }
        } else if (auto number = vars.number_by_name(condition)) {
            line.condition = CharaVoiceEntry::Condition::Variable;
            line.variable = *number;
        } else {
            line.condition = CharaVoiceEntry::Condition::MissingVariable;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void evaluate(std::span<std::vector<CharaVoiceEntry>> characters, const VoiceFlagTable& table,
              std::span<const std::int32_t> voice_flags, const Vars& vars) {
    // set_before[k]: records before k whose flag is set; any set flag in [first, last] is then
    // one subtraction.
    const auto& records = table.records();
    std::vector<std::uint32_t> set_before(records.size() + 1, 0);
    for (std::size_t k = 0; k < records.size(); ++k) {
        set_before[k + 1] = set_before[k] + (flag_set(voice_flags, records[k].flag_bit) ? 1u : 0u);
    }
    for (auto& lines : characters) {
        for (CharaVoiceEntry& line : lines) {
            switch (line.condition) {
                case CharaVoiceEntry::Condition::MissingVariable:
                    line.heard = false;
                    break;
                case CharaVoiceEntry::Condition::Variable:
                    line.heard = vars.get(line.variable) != 0;
                    break;
                case CharaVoiceEntry::Condition::FlagGroup:
                    if (line.number == 0) {
                        line.heard = true;
                    } else if (line.found && line.first <= line.last && line.first < records.size()) {
                        const std::size_t end = std::min(line.last + 1, records.size());
                        line.heard = set_before[end] > set_before[line.first];
                    } else {
                        line.heard = false;
                    }
                    break;
            }
        }
    }
}

}  // namespace voice_gallery

}  // namespace corvale
