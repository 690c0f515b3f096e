#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/record_table.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/table_hash.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"
#include "modes/picture_files.hpp"

namespace corvale {

using namespace core_modes;

namespace {

constexpr std::uint8_t kMenuKey = 'M';

std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

enum class ButtonField : std::uint8_t { kFileName, kPrintX, kPrintY, kSizeX, kSizeY, kPicSrcX2, kPicSrcY2, kOther };

constexpr std::string_view kButtonHead = "menu1Button";
constexpr std::string_view kFieldNames[] = {"FileName", "PrintX", "PrintY", "SizeX", "SizeY", "PicSrcX2", "PicSrcY2"};

// Splits a key of the form "Menu1Button{m}{field}" (ASCII case ignored). The keys a screen asks
// for are built with m in decimal, so only that spelling names button m: no sign, no leading
// zero ("Menu1Button01FileName" is not button 1's key).
std::optional<std::pair<std::int64_t, ButtonField>> parse_button_key(std::string_view key) {
    if (key.size() <= kButtonHead.size() || !ascii::iequals(key.substr(0, kButtonHead.size()), kButtonHead)) {
        return std::nullopt;
    }
    key.remove_prefix(kButtonHead.size());
    std::size_t digits = 0;
    while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
    // Eleven digits are past any 32-bit count already.
    if (digits == 0 || digits > 10 || key.front() == '0') return std::nullopt;
    std::int64_t m = 0;
    for (std::size_t i = 0; i < digits; ++i) m = m * 10 + (key[i] - '0');
    const std::string_view field = key.substr(digits);
    for (std::size_t id = 0; id < std::size(kFieldNames); ++id) {
        if (ascii::iequals(field, kFieldNames[id])) return std::pair{m, static_cast<ButtonField>(id)};
    }
    return std::pair{m, ButtonField::kOther};
}

// The buttons the file configures and the pictures they name.
struct ConfiguredButtons {
    // The numbers (1 to "optionNumber") that a FileName or PrintX key names, rising.
    std::vector<std::uint32_t> numbers;
    // Per number, the index of its picture in `pictures`; empty when no picture loaded.
    std::vector<std::optional<std::uint32_t>> button_pictures;
    std::vector<Picture> pictures;
};

// Whether no candidate path of the picture name can lead to a file, and if so whether missing
// them leaves any record (a path with a ".." or ':' piece leaves none).
enum class Missing : std::uint8_t { kNo, kRecorded, kUnrecorded };

// The candidates of a plain name all end in the name plus ".dwq", which every source keys by that
// last part, lowered. Any other name is judged by its paths themselves: what a source could find
// for one of them is keyed by that path's last part (or, where that is empty or ".", a part
// before it), and one path of a name ending in white space (left by a ".dwq" it lost) drops that
// space. The name is missing when no source may hold any of those. `stems` is room for them.
Missing surely_missing(const Vfs& vfs, std::string_view raw, vfs::PictureStems& stems) {
    const std::string_view name = picture_files::stem(raw);
    // A name too long to be found is left to the search, which reports it without copying it.
    if (name.empty() || name.size() > vfs::kMaxNameBytes) return Missing::kNo;
    // The name's start is trimmed already; an end in printable ASCII is no white space.
    const bool trimmed = (name.back() > ' ' && name.back() < 0x7F) || utf8::trim_space(name).size() == name.size();
    const bool plain = trimmed && name != "." &&
                       std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; });
    bool recorded = false;
    if (plain) {
        if (vfs.may_hold_picture(ascii::lower(name))) return Missing::kNo;
        // One of its paths is the name and the extension under "dwq\sys": missed, it leaves a
        // record unless the name holds a ':' or a NUL byte. (Counting a name among those whose
        // misses are recorded is never wrong, only slower where they leave none.)
        if (name.find(':') == std::string_view::npos && name.find('\0') == std::string_view::npos) return Missing::kRecorded;
        visit_picture_candidates(raw, [&](const std::string& path) { return recorded = Vfs::recorded_if_missed(path); });
    } else {
        stems.clear();
        bool named = true;
        visit_picture_candidates(raw, [&](const std::string& path) {
            recorded = recorded || Vfs::recorded_if_missed(path);
            named = stems.add(path);
            return !named;
        });
        if (!named) return Missing::kNo;
        for (const std::string& stem : stems.stems()) {
            if (vfs.may_hold_picture(stem)) return Missing::kNo;
        }
    }
    return recorded ? Missing::kRecorded : Missing::kUnrecorded;
}

// "optionNumber" comes from the game's file and may be huge: instead of asking for the keys of
// every number up to it, one pass over the file gathers the numbers its keys name. A file may
// also name millions of buttons, each with a picture of its own name or all with one: each
// picture is read once, and nothing but a few words a button is kept.
ConfiguredButtons load_configured(const Vfs& vfs, const KeyValueList& list, std::int32_t option_number) {
    ConfiguredButtons out;
    const TokenList& tokens = list.pairs.tokens();
    std::string decoded;
    // (number, pair) of each FileName key, in file order: the first pair of a number's key is the
    // first of its number here, as the list's own lookup would find it (only the canonical
    // spelling of a number names it, so key and number go together).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> file_names;
    for (std::size_t pair = 0; pair < list.pairs.size(); ++pair) {
        const auto parsed = parse_button_key(tokens.text(2 * pair, decoded));
        if (!parsed || parsed->first < 1 || parsed->first > option_number) continue;
        if (parsed->second != ButtonField::kFileName && parsed->second != ButtonField::kPrintX) continue;
        const auto m = static_cast<std::uint32_t>(parsed->first);
        if (out.numbers.empty() || out.numbers.back() != m) out.numbers.push_back(m);
        if (parsed->second == ButtonField::kFileName) file_names.emplace_back(m, static_cast<std::uint32_t>(pair));
    }
    // A file names its buttons in order as a rule: a pass finds that out and spares the sorts.
    if (!std::is_sorted(file_names.begin(), file_names.end())) std::sort(file_names.begin(), file_names.end());
    file_names.erase(std::unique(file_names.begin(), file_names.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     file_names.end());
    if (!std::is_sorted(out.numbers.begin(), out.numbers.end())) std::sort(out.numbers.begin(), out.numbers.end());
    out.numbers.erase(std::unique(out.numbers.begin(), out.numbers.end()), out.numbers.end());
    // The list lives as long as the menu's buttons are built; its growth room would be a quarter of them.
    out.numbers.shrink_to_fit();
    if (file_names.empty()) return out;

    // The names are met in button order, and each distinct one is dealt with at its first
    // button: a picture is read, or a miss recorded, in the order of each name's first button,
    // as a menu built button by button reads them, so the log and the missing-name record keep
    // that order, and so does which misses fit the record's room. A table of the names met so
    // far (by their place in file_names) tells a repeat, which takes its first button's picture,
    // in a few bytes a name. A name no source can hold is found out while its text is at hand,
    // and not even counted among the misses when its misses leave no record.
    std::string value_scratch;
    std::string other_scratch;
    const auto value_of = [&tokens](std::uint32_t pair, std::string& scratch) {
        return tokens.text(2 * std::size_t{pair} + 1, scratch);
    };
    vfs::PictureStems stems;
    // Finding out what no source holds lists the whole game folder once: worth it only where
    // there are more names than a menu of real buttons has.
    constexpr std::size_t kManyNames = 64;
    const bool many = file_names.size() > kManyNames;
    RecordTable met(file_names.size(), file_names.size());
    // Per name in file_names, its picture's index + 1, or 0.
    std::vector<std::uint32_t> picture_of(file_names.size(), 0);
    // Names that no source can hold, in a row: each misses every candidate path, and the file
    // system records those misses for them all at once without searching for each.
    std::vector<std::uint32_t> missed;  // the pair of each such name
    const auto record_missed = [&] {
        if (missed.empty()) return;
        std::string scratch;
        vfs.record_missed_reads(missed.size(), [&](std::size_t k) { return picture_candidates(value_of(missed[k], scratch)); });
        missed.clear();
    };
    // A table of millions of names is far larger than the caches: the slot of a name a few
    // buttons on is fetched while this one is dealt with (for names read as they stand).
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < file_names.size(); ++k) {
        if (k + kAhead < file_names.size()) {
            const std::size_t ahead = 2 * std::size_t{file_names[k + kAhead].second} + 1;
            if (tokens.plain(ahead)) met.prefetch(table_hash(tokens.raw(ahead)));
        }
        const std::uint32_t pair = file_names[k].second;
        const std::string_view value = value_of(pair, value_scratch);
        const std::uint64_t hash = table_hash(value);
        const RecordTable::Probe found = met.probe(hash, [&](std::uint32_t other, std::size_t) {
            return value_of(file_names[other].second, other_scratch) == value;
        });
        if (found.entry) {
            picture_of[k] = picture_of[*found.entry];
            continue;
        }
        met.put(found, hash, static_cast<std::uint32_t>(k));
        const Missing missing = many ? surely_missing(vfs, value, stems) : Missing::kNo;
        if (missing != Missing::kNo) {
            if (missing == Missing::kRecorded) missed.push_back(pair);
            continue;
        }
        record_missed();
        if (std::optional<Picture> p = load_picture(vfs, value)) {
            out.pictures.push_back(std::move(*p));
            picture_of[k] = static_cast<std::uint32_t>(out.pictures.size());
        }
    }
    record_missed();
    if (out.pictures.empty()) return out;
    out.button_pictures.assign(out.numbers.size(), std::nullopt);
    std::size_t button = 0;
    for (std::size_t k = 0; k < file_names.size(); ++k) {
        while (out.numbers[button] != file_names[k].first) ++button;
        if (picture_of[k] != 0) out.button_pictures[button] = picture_of[k] - 1;
    }
    return out;
}

// Each button's own position, size and highlight start, from the first pair of each of its keys
// (a value that is no number leaves the default in place, as a later pair of the key is never
// consulted). One pass over the file: millions of buttons must not cost a lookup per key each.
void set_button_fields(const KeyValueList& list, const std::vector<std::uint32_t>& numbers,
                       std::vector<SystemMenuMode::Button>& buttons, std::vector<std::array<std::int32_t, 2>>& highlights) {
    std::vector<std::uint8_t> seen(numbers.size(), 0);
    const TokenList& tokens = list.pairs.tokens();
    std::string key_scratch;
    std::string value_scratch;
    for (std::size_t pair = 0; pair < list.pairs.size(); ++pair) {
        const auto parsed = parse_button_key(tokens.text(2 * pair, key_scratch));
        if (!parsed || parsed->second == ButtonField::kFileName || parsed->second == ButtonField::kOther) continue;
        const auto at = std::lower_bound(numbers.begin(), numbers.end(), parsed->first);
        if (at == numbers.end() || *at != parsed->first) continue;
        const auto i = static_cast<std::size_t>(at - numbers.begin());
        const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(parsed->second));
        if ((seen[i] & bit) != 0) continue;
        seen[i] |= bit;
        const auto value = namelist::parse_int(tokens.text(2 * pair + 1, value_scratch));
        if (!value) continue;
        switch (parsed->second) {
            case ButtonField::kPrintX: buttons[i].x = *value; break;
            case ButtonField::kPrintY: buttons[i].y = *value; break;
            case ButtonField::kSizeX: buttons[i].width = *value; break;
            case ButtonField::kSizeY: buttons[i].height = *value; break;
            case ButtonField::kPicSrcX2: highlights[i][0] = *value; break;
            case ButtonField::kPicSrcY2: highlights[i][1] = *value; break;
            default: break;
        }
    }
}

void lay_out_centred(std::vector<SystemMenuMode::Button>& buttons, std::uint32_t width, std::uint32_t height) {
    const auto n = static_cast<std::int64_t>(buttons.size());
    const std::int64_t x = std::max<std::int64_t>(0, std::int64_t{width} - 240) / 2;
    const std::int64_t top = std::max<std::int64_t>(16, std::int64_t{height} - 44 * n) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].x = clamp_i32(x);
        buttons[i].y = clamp_i32(top + 44 * static_cast<std::int64_t>(i));
        buttons[i].width = 240;
        buttons[i].height = 36;
    }
}

}  // namespace

SystemMenuMode::SystemMenuMode() {
    for (std::uint8_t kind = kSave; kind <= kReturn; ++kind) buttons_.push_back(Button{kind});
}

void SystemMenuMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "systemmenu");
    cursor_ = 0;
    base_picture_.reset();
    button_pictures_.clear();
    pictures_.clear();
    highlight_sources_.clear();
    if (base_.settings) {
        const KeyValueList& l = *base_.settings;
        if (const std::string* name = l.find("filenameMenuBase")) {
            base_picture_ = load_picture(ctx.vfs, *name);
            base_position_ = {l.get_int("basePrintX", 0), l.get_int("basePrintY", 0)};
        }
        const std::int32_t option_number = l.get_int("optionNumber", 0);
        const std::int32_t size_x = l.get_int("menu1Button1SizeX", 0);
        const std::int32_t size_y = l.get_int("menu1Button1SizeY", 0);
        const std::int32_t src_x2 = l.get_int("menu1Button1PicSrcX2", 0);
        const std::int32_t src_y2 = l.get_int("menu1Button1PicSrcY2", 0);

        static constexpr std::pair<std::string_view, std::uint8_t> kRoles[] = {
            {"saveButton", kSave},       {"loadButton", kLoad},         {"configButton", kConfig},
            {"windowButton", kReturn},   {"messageSkipButton", kSkip},  {"backlogButton", kBacklog},
            {"autoModeButton", kAuto},   {"cancelButton", kReturn},     {"exitButton", kTitle},
        };
        std::array<std::int32_t, std::size(kRoles)> role_numbers{};
        for (std::size_t i = 0; i < std::size(kRoles); ++i) role_numbers[i] = l.get_int(kRoles[i].first, 0);

        // The buttons may name millions of pictures, most of them missing: the game folder is
        // listed once for all of them rather than searched per name.
        const vfs::ListingScope listings(ctx.vfs);
        ConfiguredButtons configured = load_configured(ctx.vfs, l, option_number);
        if (!configured.pictures.empty()) {
            std::vector<Button> buttons;
            buttons.reserve(configured.numbers.size());
            highlight_sources_.reserve(configured.numbers.size());
            for (const std::int64_t m : configured.numbers) {
                Button b;
                b.x = 576;
                b.y = clamp_i32(24 * m + 9);
                b.width = size_x;
                b.height = size_y;
                b.kind = kReturn;
                for (std::size_t i = 0; i < std::size(kRoles); ++i) {
                    if (role_numbers[i] == m) {
                        b.kind = kRoles[i].second;
                        break;
                    }
                }
                buttons.push_back(b);
                highlight_sources_.push_back({src_x2, src_y2});
            }
            set_button_fields(l, configured.numbers, buttons, highlight_sources_);
            for (Button& b : buttons) {
                b.width = std::max(b.width, 16);
                b.height = std::max(b.height, 16);
            }
            buttons_ = std::move(buttons);
            button_pictures_ = std::move(configured.button_pictures);
            pictures_ = std::move(configured.pictures);
            return;
        }
    }
    lay_out_centred(buttons_, ctx.width, ctx.height);
}

StepResult SystemMenuMode::button_result(std::uint8_t kind, SystemData& data, StoryState& story) {
    StepResult result;
    switch (kind) {
        case kSave: result = StepResult::change_mode(ModeId{mode_numbers::kSave, 0}); break;
        case kLoad: result = StepResult::change_mode(ModeId{mode_numbers::kLoad, 0}); break;
        case kConfig: result = StepResult::change_mode(ModeId{mode_numbers::kConfig, 0}); break;
        case kBacklog: result = StepResult::change_mode(ModeId{mode_numbers::kBacklog, 0}); break;
        case kAuto:
            auto_mode(data) = auto_mode(data) != 0 ? 0 : 1;
            result = StepResult::of(StepCode::Return);
            break;
        case kSkip:
            story.flags[StoryState::kHostSkip] = story.flags[StoryState::kHostSkip] != 0 ? 0 : 1;
            result = StepResult::of(StepCode::Return);
            break;
        case kTitle: result = StepResult::change_mode(ModeId{mode_numbers::kTitle, 0}); break;
        case kExit: result = StepResult::of(StepCode::Quit); break;
        default: return with_sound(StepResult::of(StepCode::Return), 1);
    }
    return with_sound(result, 0);
}

std::string_view SystemMenuMode::label(std::uint8_t kind, const SystemData& data, const StoryState& story) {
    switch (kind) {
        case kSave: return "Save";
        case kLoad: return "Load";
        case kConfig: return "Config";
        case kBacklog: return "Backlog";
        case kAuto: return auto_mode(data) != 0 ? "Auto: ON" : "Auto";
        case kSkip: return story.flags[StoryState::kHostSkip] != 0 ? "Skip: ON" : "Skip";
        case kTitle: return "Title";
        case kExit: return "Exit";
        default: return "Return";
    }
}

StepResult SystemMenuMode::step(ModeContext& ctx) {
    const InputSnapshot& in = ctx.input;
    if ((in.buttons_pressed & InputSnapshot::kButtonRight) != 0 || has_key(in.new_keys, kEscKey) ||
        has_key(in.new_keys, kMenuKey)) {
        return with_sound(StepResult::of(StepCode::Return), 1);
    }
    if (buttons_.empty()) return StepResult::stay();
    const std::size_t count = buttons_.size();
    cursor_ = std::min(cursor_, count - 1);
    if (has_key(in.new_keys, kUpKey)) {
        cursor_ = (cursor_ + count - 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kDownKey)) {
        cursor_ = (cursor_ + 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kEnterKey)) return button_result(buttons_[cursor_].kind, ctx.system_data, ctx.story);
    for (std::size_t i = 0; i < count; ++i) {
        const Button& b = buttons_[i];
        if (!inside(in.pointer_x, in.pointer_y, b.x, b.y, b.width, b.height)) continue;
        cursor_ = i;
        if ((in.buttons_pressed & InputSnapshot::kButtonLeft) != 0) return button_result(b.kind, ctx.system_data, ctx.story);
    }
    return StepResult::stay();
}

void SystemMenuMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_story_layers(ctx);
    if (picture_look()) {
        if (base_picture_) {
            draw_picture_part(fb, *base_picture_, base_position_[0], base_position_[1], 0, 0,
                              clamp_i32(base_picture_->width), clamp_i32(base_picture_->height));
        }
        for (std::size_t i = 0; i < buttons_.size() && i < button_pictures_.size(); ++i) {
            if (!button_pictures_[i]) continue;
            const Button& b = buttons_[i];
            const std::array<std::int32_t, 2> source =
                i == cursor_ ? highlight_sources_[i] : std::array<std::int32_t, 2>{0, 0};
            draw_picture_part(fb, pictures_[*button_pictures_[i]], b.x, b.y, source[0], source[1], b.width, b.height);
        }
    } else {
        geo::blend_rect(fb, 0, 0, fb.signed_width(), screen_height(fb), 0, 0, 0, 45);
        const Rect saved = fb.clip;
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const Button& b = buttons_[i];
            if (i == cursor_) geo::blend_rect(fb, b.x, b.y, b.width, b.height, 210, 160, 50, 90);
            else geo::blend_rect(fb, b.x, b.y, b.width, b.height, 45, 55, 85, 90);
            // The label is clipped to its box for this one call.
            const std::int64_t left = std::max<std::int64_t>(b.x, saved.x);
            const std::int64_t top = std::max<std::int64_t>(b.y, saved.y);
            const std::int64_t right = std::min(std::int64_t{b.x} + b.width, std::int64_t{saved.x} + saved.width);
            const std::int64_t bottom = std::min(std::int64_t{b.y} + b.height, std::int64_t{saved.y} + saved.height);
            if (right <= left || bottom <= top) continue;
            fb.clip = Rect{clamp_i32(left), clamp_i32(top), clamp_i32(right - left), clamp_i32(bottom - top)};
            ctx.text.draw_text(fb, clamp_i32(std::int64_t{b.x} + 18), clamp_i32(std::int64_t{b.y} + 10),
                               label(b.kind, ctx.system_data, ctx.story), 16, 0xFFFFFF);
            fb.clip = saved;
        }
    }
    fb.dirty.set_full();
}

}  // namespace corvale
