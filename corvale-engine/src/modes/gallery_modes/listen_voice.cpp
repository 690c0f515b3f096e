// The voice gallery: its voice-flag table, its lines' conditions and the screen.

#include <algorithm>

#include "corvale/core/encoding.hpp"
#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"
#include "corvale/engine/vars.hpp"

namespace corvale {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordSize = 16;
// A record is 16 bytes: the name in bytes 0 to 9, a signed 16-bit group position in 10 and 11, and
// the 32-bit flag number in 12 to 15, both numbers low byte first.
constexpr std::size_t kNameBytes = 10;
// Flag numbers the character voice flags can hold (16,384 words of 32 bits).
constexpr std::uint32_t kMaxFlagBit = 524287;

std::uint32_t le32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// FNV-1a over the name with A-Z lower-cased, as compare_names_folded matches names.
std::uint64_t folded_hash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u + 32);
        h = (h ^ u) * 0x100000001b3u;
    }
    return h;
}

// A number past the limit or past the words held reads as not set, so it can't index outside the
// span. Flag 70 is bit 6 of word 2.
bool flag_set(std::span<const std::int32_t> words, std::uint32_t bit) {
    if (bit > kMaxFlagBit || bit / 32 >= words.size()) return false;
    return (static_cast<std::uint32_t>(words[bit / 32]) >> (bit % 32)) & 1u;
}

}  // namespace

VoiceFlagTable VoiceFlagTable::parse(ByteView bytes) {
    if (bytes.size() < kHeaderSize) return {};
    return parse(Bytes(bytes.begin(), bytes.end()));
}

// Takes the record count from byte 16 as a signed number and trims it to the whole records that
// follow. A count of 5 in a 72-byte file gives (72 - 32) / 16 = 2 records. A short file or a count
// of zero or less gives an empty table.
VoiceFlagTable VoiceFlagTable::parse(Bytes&& bytes) {
    VoiceFlagTable table;
    if (bytes.size() < kHeaderSize) return table;
    const auto count = static_cast<std::int32_t>(le32(bytes.data() + 16));
    if (count <= 0) return table;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), (bytes.size() - kHeaderSize) / kRecordSize);
    // The file's bytes become the records: the header and any tail go, in place.
    bytes.erase(bytes.begin(), bytes.begin() + kHeaderSize);
    bytes.resize(n * kRecordSize);
    table.records_ = std::move(bytes);

    // A group runs on over every following record whose position is not 0.
    table.group_last_.resize(n);
    // Runs backwards because a record takes its answer from the one after it. Positions 0, 1, 2, 0
    // give last records 2, 2, 2, 3. group_position reads records_, so the bytes must be moved in
    // first.
    for (std::size_t i = n; i-- > 0;) {
        const bool continued = i + 1 < n && table.group_position(i + 1) != 0;
        table.group_last_[i] = continued ? table.group_last_[i + 1] : static_cast<std::uint32_t>(i);
    }
    return table;
}

// Builds an open-addressed hash table for find. The slot count is a power of two, so a mask wraps
// the probe, and at least twice the record count, so a probe meets an empty slot. A slot keeps the
// hash's upper half in its high 32 bits and the record number plus one below, leaving 0 to mean
// empty.
void VoiceFlagTable::index_names() const {
    const std::size_t n = size();
    std::size_t slots = 1;
    while (slots < 2 * n) slots *= 2;
    first_.assign(slots, 0);
    // Two buffers, because name may be a view into scratch while the record it is compared with is
    // decoded into other.
    std::string scratch, other;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = this->name(i, scratch);
        const std::uint64_t tag = folded_hash(name) & ~std::uint64_t{0xFFFFFFFF};
        for (std::size_t at = static_cast<std::size_t>(tag >> 32) & (slots - 1);; at = (at + 1) & (slots - 1)) {
            const std::uint64_t held = first_[at];
            if (held == 0) {
                first_[at] = tag | (i + 1);
                break;
            }
            // Another name's slot unless the hashes agree; then the names tell.
            const std::size_t record = (held & 0xFFFFFFFF) - 1;
            // Records go in by rising number, so on a repeated name the earlier record keeps the
            // slot and the later one is dropped.
            if ((held & ~std::uint64_t{0xFFFFFFFF}) == tag && compare_names_folded(this->name(record, other), name) == 0) break;
        }
    }
}

// Returns a view into the record itself when the field has no high byte, cut at the first zero if
// there is one. Otherwise the view is into scratch, and the next call with the same scratch can
// overwrite it.
std::string_view VoiceFlagTable::name(std::size_t i, std::string& scratch) const {
    const auto* r = reinterpret_cast<const char*>(records_.data() + i * kRecordSize);
    const std::string_view field(r, kNameBytes);
    if (!namelist::has_high_byte(field)) return field.substr(0, std::min(field.find('\0'), kNameBytes));
    scratch = encoding::decode_auto(as_bytes(field));
    return scratch;
}

std::int16_t VoiceFlagTable::group_position(std::size_t i) const {
    const std::uint8_t* r = records_.data() + i * kRecordSize;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(r[10] | (r[11] << 8)));
}

std::uint32_t VoiceFlagTable::flag_bit(std::size_t i) const { return le32(records_.data() + i * kRecordSize + 12); }

VoiceFlagRecord VoiceFlagTable::Records::operator[](std::size_t i) const {
    std::string scratch;
    return VoiceFlagRecord{std::string(table_->name(i, scratch)), table_->group_position(i), table_->flag_bit(i)};
}

std::optional<std::size_t> VoiceFlagTable::find(std::string_view key) const {
    if (empty()) return std::nullopt;
    std::string scratch;
    // The probe the data was made for, with its answer for an ordered table: the last of equals.
    std::size_t base = 0, size = this->size();
    // size drops by half on either branch: 5 records shrink to 3, 2 and 1 with three compares. In
    // an ordered table, a key before the first name leaves base at 0 and fails the test after the
    // loop.
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (compare_names_folded(name(mid, scratch), key) <= 0) base = mid;
        size -= half;
    }
    if (compare_names_folded(name(base, scratch), key) == 0) return base;
    // Otherwise the first record of that name. The names are indexed at the first lookup that
    // needs it: a table in name order, as the data is made, never does.
    if (first_.empty()) index_names();
    // Hash, starting slot and step must stay the same as in index_names, or stored names are no
    // longer found. An empty slot proves the name absent.
    const std::uint64_t tag = folded_hash(key) & ~std::uint64_t{0xFFFFFFFF};
    const std::size_t slots = first_.size();
    for (std::size_t at = static_cast<std::size_t>(tag >> 32) & (slots - 1);; at = (at + 1) & (slots - 1)) {
        const std::uint64_t held = first_[at];
        if (held == 0) return std::nullopt;
        const std::size_t record = (held & 0xFFFFFFFF) - 1;
        if ((held & ~std::uint64_t{0xFFFFFFFF}) == tag && compare_names_folded(name(record, scratch), key) == 0) return record;
    }
}

namespace voice_gallery {

namespace {

// set_before[k]: records before k whose flag is set; any set flag in [first, last] is then one
// subtraction.
std::vector<std::uint32_t> set_flags_before(const VoiceFlagTable& table, std::span<const std::int32_t> voice_flags) {
    const std::size_t records = table.size();
    // One entry more than there are records, so a range can end at the last one. Flags 0, 1, 1, 0
    // give 0, 0, 1, 2, 2, and records 1 to 2 hold 2 - 0 = 2 set flags.
    std::vector<std::uint32_t> set_before(records + 1, 0);
    for (std::size_t k = 0; k < records; ++k) {
        set_before[k + 1] = set_before[k] + (flag_set(voice_flags, table.flag_bit(k)) ? 1u : 0u);
    }
    return set_before;
}

}  // namespace

// Reads tokens in threes and decides whether a line counts as heard. A condition starting with a
// digit is a number: zero means heard from the start, another value asks the flags of the voice's
// whole group. Other conditions, an empty one included, are looked up as variable names and need a
// non-zero value. A voice or variable that isn't found leaves the line unheard. The result is a
// snapshot and doesn't follow later flag changes.
CharaVoiceLines read_lines(TokenList tokens, const VoiceFlagTable& table,
                           std::span<const std::int32_t> voice_flags, const Vars& vars) {
    const std::vector<std::uint32_t> set_before = set_flags_before(table, voice_flags);
    const std::size_t records = table.size();
    const std::size_t n = tokens.size() / 3;
    std::vector<std::uint64_t> heard((n + 63) / 64, 0);
    std::string condition_scratch, voice_scratch;
    for (std::size_t line = 0; line < n; ++line) {
        const std::string_view condition = tokens.text(3 * line, condition_scratch);
        bool is_heard = false;
        if (!condition.empty() && condition.front() >= '0' && condition.front() <= '9') {
            if (decimal_or_zero(condition) == 0) {
                is_heard = true;
            } else if (auto found = table.find(tokens.text(3 * line + 1, voice_scratch))) {
                const std::size_t at = *found;
                const std::int16_t p = table.group_position(at);
                // A record at 7 with position 2 has its group start at 5; if the group ends at 8,
                // the test is set_before[9] > set_before[5], so one set flag is enough. Negative
                // positions count as 0.
                const std::size_t back = p > 0 ? static_cast<std::size_t>(p) : 0;
                const std::size_t first = at >= back ? at - back : 0;
                const std::size_t last = table.group_last(at);
                if (first <= last && first < records) {
                    is_heard = set_before[std::min(last + 1, records)] > set_before[first];
                }
            }
        } else if (auto number = vars.number_by_name(condition)) {
            is_heard = vars.get(*number) != 0;
        }
        if (is_heard) heard[line / 64] |= std::uint64_t{1} << (line % 64);
    }
    return CharaVoiceLines(std::move(tokens), std::move(heard));
}

}  // namespace voice_gallery

namespace {

// Both the pointer test in step and the drawing use these numbers, so the row that lights up is
// the row that is played.
constexpr std::int32_t kRowX = 100, kRowY = 120, kRowStep = 38, kRowWidth = 560, kRowHeight = 34;
constexpr gallery_modes::ListRows kRows{kRowX, kRowY, kRowStep, kRowWidth, kRowHeight};

}  // namespace

ListenVoiceMode::ListenVoiceMode() : TabbedListScreen(ModeId{40, 0}, "listenvoice_bg") {}

// The order matters: the flag table comes before the lines, which are judged against it, and the
// lines before the tabs and pages, which are counted from them. Without settings or a table file,
// unknown_text_ and table_ keep what they held.
void ListenVoiceMode::enter(ModeContext& ctx) {
    using namespace gallery_modes;
    std::int32_t character_count = 1;
    if (const KeyValueList* settings = read_list_settings(ctx, "ListenVoice", "listenvoice_bg", "voicePerPage")) {
        const KeyValueList& s = *settings;
        const std::string* unknown = s.find("unknownvoice");
        unknown_text_ = unknown ? *unknown : "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";
        character_count = settings_count(s.get_int("voiceCharaNumber", 1), gallery_limits::kMaxTabs);
    }
    if (auto bytes = read_list_file(ctx.vfs, "spt\\voiceflag.tbl", ctx.warnings)) table_ = VoiceFlagTable::parse(std::move(*bytes));

    characters_.clear();
    page_lines_.clear();
    // List files are numbered from 1 and tabs from 0. A list that can't be loaded still adds an
    // empty entry, so tab 2 goes on meaning charaVoiceList3.
    for (std::int32_t n = 1; n <= character_count; ++n) {
        auto tokens = load_text_list(ctx.vfs, "yub\\charaVoiceList" + std::to_string(n));
        characters_.push_back(tokens ? voice_gallery::read_lines(std::move(*tokens), table_,
                                                                 ctx.system_data.chara_voice_flag, ctx.vars)
                                     : CharaVoiceLines{});
    }
    tabs_ = RadioGroup(tab_rects(characters_.size()), 0);
    character_ = 0;
    page_ = 0;
    hovered_.reset();
    background_ = load_picture(ctx.vfs, background_name_);
    count_pages();
    base_.begin_fade_in();
}

void ListenVoiceMode::count_pages() {
    const std::size_t n = character_ < characters_.size() ? characters_[character_].size() : 0;
    paginate(n, static_cast<std::size_t>(per_page_));
    show_page();
}

void ListenVoiceMode::show_page() {
    page_lines_.clear();
    if (character_ >= characters_.size()) return;
    const CharaVoiceLines& lines = characters_[character_];
    const auto per = static_cast<std::size_t>(per_page_);
    for (std::size_t i = 0; i < per && std::size_t{page_} * per + i < lines.size(); ++i) {
        page_lines_.push_back(lines[std::size_t{page_} * per + i]);
    }
}

StepResult ListenVoiceMode::step(ModeContext& ctx) {
    using namespace gallery_modes;
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (auto [changed, index] = tabs_.update(in); changed) {
        // The page goes back to 0 before count_pages, which fills the lines for page_ under the
        // new character.
        character_ = index;
        page_ = 0;
        count_pages();
        return stay(true, kDecideSound);
    }
    if (nav_.back.update(in).state == 3) {
        stop_voice(ctx.mixer.voice);
        if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
        return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    }
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        show_page();
        return stay(true, kPageSound);
    }
    const std::size_t n = characters_.empty() ? 0 : characters_[character_].size();
    const auto per = static_cast<std::size_t>(per_page_);
    hovered_ = pointed_row(kRows, in, page_, per, n);
    if (hovered_ && left_press(in)) {
        return play_entry(std::size_t{page_} * per + *hovered_, ctx) ? stay(true) : stay(false, kCancelSound);
    }
    return stay(false);
}

// False means refused, for an unheard line or a row out of range, and step answers with the cancel
// sound. A heard line without a voice name returns true and plays nothing.
bool ListenVoiceMode::play_entry(std::size_t row, ModeContext& ctx) {
    if (character_ >= characters_.size() || row >= characters_[character_].size()) return false;
    if (!characters_[character_].heard(row)) return false;
    const CharaVoiceLines::Line line = characters_[character_][row];
    if (!line.voice.empty()) gallery_modes::play_voice(ctx.mixer.voice, ctx.vfs, line.voice);
    return true;
}

void ListenVoiceMode::leave(ModeContext& ctx) { gallery_modes::stop_voice(ctx.mixer.voice); }

void ListenVoiceMode::draw(ModeContext& ctx) {
    using namespace gallery_modes;
    Framebuffer& fb = ctx.framebuffer;
    draw_head(fb, ctx.text, 0x1A1628u, "VOICE GALLERY", Rgb{255, 220, 240}, "CHARA ");
    for (std::size_t i = 0; i < page_lines_.size(); ++i) {
        const CharaVoiceLines::Line& line = page_lines_[i];
        const std::int32_t y = kRowY + static_cast<std::int32_t>(i) * kRowStep;
        if (line.heard) {
            draw_label(fb, ctx.text, kRowX + 8, y + 8, line.text, 16, Rgb{255, 255, 255});
            // An empty hovered_ equals no index, so nothing is highlighted while the pointer is
            // off the rows.
            if (hovered_ == i) geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 120, 192, 64, 50);
        } else {
            draw_label(fb, ctx.text, kRowX + 8, y + 8, unknown_text_, 16, Rgb{135, 135, 150});
        }
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
