#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

namespace {

constexpr std::uint8_t kMenuKey = 'M';

std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The values the file gives one configured button, each the first pair of its key.
struct ButtonKeys {
    enum Field : std::size_t { kFileName, kPrintX, kPrintY, kSizeX, kSizeY, kPicSrcX2, kPicSrcY2, kFieldCount };
    std::array<const std::string*, kFieldCount> values{};

    std::int32_t get_int(Field field, std::int32_t fallback) const {
        return values[field] != nullptr ? namelist::parse_int(*values[field]).value_or(fallback) : fallback;
    }
};

// Splits a key of the form "Menu1Button{m}{field}" (ASCII case ignored). The keys a screen asks
// for are built with m in decimal, so only that spelling names button m: no sign, no leading
// zero ("Menu1Button01FileName" is not button 1's key).
std::optional<std::pair<std::int64_t, ButtonKeys::Field>> parse_button_key(std::string_view key) {
    constexpr std::string_view kHead = "menu1button";
    static constexpr std::pair<std::string_view, ButtonKeys::Field> kFields[] = {
        {"FileName", ButtonKeys::kFileName}, {"PrintX", ButtonKeys::kPrintX},     {"PrintY", ButtonKeys::kPrintY},
        {"SizeX", ButtonKeys::kSizeX},       {"SizeY", ButtonKeys::kSizeY},       {"PicSrcX2", ButtonKeys::kPicSrcX2},
        {"PicSrcY2", ButtonKeys::kPicSrcY2},
    };
    if (key.size() <= kHead.size() || !ascii::iequals(key.substr(0, kHead.size()), kHead)) return std::nullopt;
    key.remove_prefix(kHead.size());
    std::size_t digits = 0;
    while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
    // Eleven digits are past any 32-bit count already.
    if (digits == 0 || digits > 10 || key.front() == '0') return std::nullopt;
    std::int64_t m = 0;
    for (std::size_t i = 0; i < digits; ++i) m = m * 10 + (key[i] - '0');
    const std::string_view field = key.substr(digits);
    for (const auto& [name, id] : kFields) {
        if (ascii::iequals(field, name)) return std::pair{m, id};
    }
    return std::nullopt;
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

        // "optionNumber" comes from the game's file and may be huge: instead of asking for the
        // keys of every number up to it, one pass over the file gathers the numbers its keys
        // name (1 to "optionNumber"), in rising order, with each key's first value.
        std::map<std::int64_t, ButtonKeys> named;
        std::string decoded;
        for (std::size_t pair = 0; pair < l.pairs.size(); ++pair) {
            const auto parsed = parse_button_key(l.pairs.tokens().text(2 * pair, decoded));
            if (!parsed || parsed->first < 1 || parsed->first > option_number) continue;
            const std::string*& slot = named[parsed->first].values[parsed->second];
            if (slot == nullptr) slot = l.pairs.value_at(pair);
        }

        static constexpr std::pair<std::string_view, std::uint8_t> kRoles[] = {
            {"saveButton", kSave},       {"loadButton", kLoad},         {"configButton", kConfig},
            {"windowButton", kReturn},   {"messageSkipButton", kSkip},  {"backlogButton", kBacklog},
            {"autoModeButton", kAuto},   {"cancelButton", kReturn},     {"exitButton", kTitle},
        };
        std::array<std::int32_t, std::size(kRoles)> role_numbers{};
        for (std::size_t i = 0; i < std::size(kRoles); ++i) role_numbers[i] = l.get_int(kRoles[i].first, 0);

        std::vector<Button> configured;
        std::vector<std::optional<std::size_t>> button_pictures;
        std::vector<Picture> pictures;
        std::unordered_map<std::string, std::optional<std::size_t>> loaded;
        std::vector<std::array<std::int32_t, 2>> highlights;
        for (const auto& [m, keys] : named) {
            const std::string* file = keys.values[ButtonKeys::kFileName];
            if (file == nullptr && keys.values[ButtonKeys::kPrintX] == nullptr) continue;
            Button b;
            b.x = keys.get_int(ButtonKeys::kPrintX, 576);
            b.y = keys.get_int(ButtonKeys::kPrintY, clamp_i32(24 * m + 9));
            b.width = std::max(keys.get_int(ButtonKeys::kSizeX, size_x), 16);
            b.height = std::max(keys.get_int(ButtonKeys::kSizeY, size_y), 16);
            b.kind = kReturn;
            for (std::size_t i = 0; i < std::size(kRoles); ++i) {
                if (role_numbers[i] == m) {
                    b.kind = kRoles[i].second;
                    break;
                }
            }
            configured.push_back(b);
            std::optional<std::size_t> picture;
            if (file != nullptr) {
                // A file may name one picture for many buttons; it is read and held once.
                const auto [it, fresh] = loaded.try_emplace(*file);
                if (fresh) {
                    if (std::optional<Picture> p = load_picture(ctx.vfs, *file)) {
                        pictures.push_back(std::move(*p));
                        it->second = pictures.size() - 1;
                    }
                }
                picture = it->second;
            }
            button_pictures.push_back(picture);
            highlights.push_back({keys.get_int(ButtonKeys::kPicSrcX2, src_x2), keys.get_int(ButtonKeys::kPicSrcY2, src_y2)});
        }
        if (!pictures.empty()) {
            buttons_ = std::move(configured);
            button_pictures_ = std::move(button_pictures);
            pictures_ = std::move(pictures);
            highlight_sources_ = std::move(highlights);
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
