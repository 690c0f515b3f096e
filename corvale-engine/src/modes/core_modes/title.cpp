/*
 * Builds a menu screen from the "title" settings, moves a cursor over its buttons and turns a
 * chosen one into a step result. enter takes the layout from numbered menu1Button keys, else from
 * one picture cut into a grid, else keeps the buttons it already has, at first the constructor's.
 * buttons_, pictures_, normal_sources_ and highlight_sources_ run in parallel, so a new layout
 * must refill all four together. step picks a button by key or pointer and button_result maps its
 * kind; with a fade-out set, that result waits in base_.transition, and step returns what
 * step_transition yields before it reads any input.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/core/platform.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

namespace {

// Caps both configured layouts. kAllKinds has as many entries, so a higher cap needs a longer
// table, or the extra buttons become kQuit.
constexpr std::int32_t kMaxButtons = 8;

// A position past the table's end gives kQuit instead of reading outside it.
std::uint8_t kind_at(std::span<const std::uint8_t> table, std::size_t i) {
    return i < table.size() ? table[i] : std::uint8_t{TitleMode::kQuit};
}

// Button kinds by position on the screen, chosen by how many buttons the layout has. The values go
// into Button::kind unchanged, so they must stay in step with the kinds button_result switches on.
constexpr std::uint8_t kFiveKinds[] = {0, 1, 4, 3, 6};
constexpr std::uint8_t kFourKinds[] = {0, 1, 4, 6};
constexpr std::uint8_t kAllKinds[] = {0, 1, 2, 3, 4, 6, 5, 6};

// One layer that is enabled or holds a picture is enough; with no layers the answer is false and
// draw fills the screen with a plain colour.
bool layers_show_anything(const EffectStack& effects) {
    return std::any_of(effects.layers.begin(), effects.layers.end(),
                       [](const EffectLayer& layer) { return layer.enabled != 0 || layer.picture >= 0; });
}

}  // namespace

// The built-in column, 44 pixels from one top to the next: the third button sits at y = 260 + 88 =
// 348. Its pictures stay empty, which makes draw use coloured boxes.
TitleMode::TitleMode() {
    constexpr std::uint8_t kinds[] = {kNewGame, kLoadGame, kContinue, kExtras, kConfigure, kQuit};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        buttons_.push_back(Button{300, 260 + 44 * static_cast<std::int32_t>(i), 200, 36, kinds[i], true});
    }
    pictures_.resize(buttons_.size());
    normal_sources_.assign(buttons_.size(), {0, 0});
    highlight_sources_.assign(buttons_.size(), {0, 0});
}

void TitleMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "title");
    background_.reset();
    if (base_.settings) {
        const KeyValueList& l = *base_.settings;
        // The current value serves as the default, so a file without this key leaves the earlier
        // setting in force.
        restart_frames_ = l.get_int("autoRestartTime", restart_frames_);
        if (const std::string* address = l.find("htmladdr")) address_ = *address;
        std::string scratch;
        if (const auto bg = l.find_text("filenamebg", scratch)) background_ = load_picture(ctx.vfs, *bg);

        struct Collected {
            std::string picture;
            std::int32_t x, y, width, height, highlight_x, highlight_y;
        };
        const std::int32_t size_x = l.get_int("menu1Button1SizeX", 0);
        const std::int32_t size_y = l.get_int("menu1Button1SizeY", 0);
        const std::int32_t src_x2 = l.get_int("menu1Button1PicSrcX2", 0);
        const std::int32_t src_y2 = l.get_int("menu1Button1PicSrcY2", 0);
        std::vector<Collected> collected;
        // Numbers may have gaps: one with neither a FileName nor a PrintX key is skipped, and
        // those after it move up in the list.
        for (std::int32_t n = 1; n <= kMaxButtons; ++n) {
            const std::string key = "menu1Button" + std::to_string(n);
            const std::string* file = l.find(key + "FileName");
            if (file == nullptr && l.find(key + "PrintX") == nullptr) continue;
            // Missing sizes and highlight starts fall back to button 1's, and a missing PrintY
            // follows the number: button 3 gets 216 + 132 = 348. The floor of 1 also marks a size
            // that was not given, which the picture may fill in below.
            collected.push_back(Collected{file ? *file : std::string(), l.get_int(key + "PrintX", 300),
                                          l.get_int(key + "PrintY", 216 + 44 * n),
                                          std::max(l.get_int(key + "SizeX", size_x), 1),
                                          std::max(l.get_int(key + "SizeY", size_y), 1),
                                          l.get_int(key + "PicSrcX2", src_x2), l.get_int(key + "PicSrcY2", src_y2)});
        }
        if (!collected.empty()) {
            // Kinds go by place in the collected list, not by the number in the key. With buttons
            // 1, 2, 4, 5 and 7 there are five, so button 4 is third and takes the third entry of
            // kFiveKinds.
            const std::span<const std::uint8_t> table =
                collected.size() == 5 ? std::span<const std::uint8_t>(kFiveKinds) : std::span<const std::uint8_t>(kAllKinds);
            buttons_.clear();
            pictures_.clear();
            normal_sources_.clear();
            highlight_sources_.clear();
            for (std::size_t i = 0; i < collected.size(); ++i) {
                const Collected& c = collected[i];
                Button button{c.x, c.y, c.width, c.height, kind_at(table, i), true};
                std::optional<Picture> picture;
                if (!c.picture.empty()) picture = load_picture(ctx.vfs, c.picture);
                if (picture) {
                    // A size still at 1 comes from the picture: its full width and a quarter of
                    // its height, so 200 by 160 gives a button of 200 by 40. Without a loaded
                    // picture the button stays at the size it had.
                    if (button.width < 2) button.width = static_cast<std::int32_t>(picture->width);
                    if (button.height < 2) button.height = std::max<std::int32_t>(1, static_cast<std::int32_t>(picture->height / 4));
                }
                buttons_.push_back(button);
                // An empty entry is stored too, to keep the indexes of the four lists aligned.
                pictures_.push_back(std::move(picture));
                normal_sources_.push_back({0, 0});
                highlight_sources_.push_back({c.highlight_x, c.highlight_y});
            }
        } else if (const std::string* grid_name = l.find("filenamebutton")) {
            if (std::optional<Picture> grid = load_picture(ctx.vfs, *grid_name)) {
                // Columns and rows are at least 1, which keeps the divisions by columns and count
                // below from dividing by zero.
                const std::int32_t columns = std::max(l.get_int("menuNumberX", 1), 1);
                const std::int32_t rows = std::max(l.get_int("menuNumberY", 5), 1);
                // The product is taken in 64 bits, since two large settings could overflow 32. A
                // grid of 3 by 4 gives 12, cut to 8.
                const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(kMaxButtons, std::int64_t{columns} * rows));
                const auto pw = static_cast<std::int64_t>(grid->width);
                const auto ph = static_cast<std::int64_t>(grid->height);
                // By default the picture is taken as two columns, normal on the left and
                // highlighted on the right, with one row per button. A 400 by 200 picture with
                // five buttons gives cells of 200 by 40, and a menuNextY of 48.
                const std::int32_t width = std::max(l.get_int("menuSizeX", static_cast<std::int32_t>(std::max<std::int64_t>(1, pw / 2))), 1);
                const std::int32_t height =
                    std::max(l.get_int("menuSizeY", static_cast<std::int32_t>(std::max<std::int64_t>(1, ph / count))), 1);
                const std::int32_t print_x = l.get_int("menuPrintX", 300);
                const std::int32_t print_y = l.get_int("menuPrintY", 300);
                const std::int32_t next_x = l.get_int("menuNextX", 0);
                const std::int32_t next_y =
                    l.get_int("menuNextY", static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{height} + 8, INT32_MAX)));
                const std::span<const std::uint8_t> table = count == 5   ? std::span<const std::uint8_t>(kFiveKinds)
                                                            : count == 4 ? std::span<const std::uint8_t>(kFourKinds)
                                                                         : std::span<const std::uint8_t>(kAllKinds);
                const auto clamp32 = [](std::int64_t v) {
                    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
                };
                buttons_.clear();
                pictures_.clear();
                normal_sources_.clear();
                highlight_sources_.clear();
                for (std::int32_t k = 0; k < count; ++k) {
                    const std::int64_t column = k % columns;
                    const std::int64_t row = k / columns;
                    // Buttons fill row by row. With one column and a step of 48, button k = 2
                    // lands at y = 300 + 96 = 396. The 64-bit sums are clamped, so extreme
                    // settings end at the 32-bit limits.
                    buttons_.push_back(Button{clamp32(print_x + column * next_x), clamp32(print_y + row * next_y), width,
                                              height, kind_at(table, static_cast<std::size_t>(k)), true});
                    const std::int32_t source_y = clamp32(std::int64_t{k} * height);
                    normal_sources_.push_back({0, source_y});
                    // The highlighted cell is looked for to the right, then below all the normal
                    // cells, and otherwise is the normal cell itself. For k = 2 of five cells 200
                    // by 40, that is (200, 80) in a picture 400 wide, or (0, 280) in one 200 wide
                    // and 400 high.
                    if (pw >= 2 * std::int64_t{width}) {
                        highlight_sources_.push_back({width, source_y});
                    } else if (ph >= 2 * std::int64_t{count} * height) {
                        highlight_sources_.push_back({0, clamp32(std::int64_t{k} * height + std::int64_t{count} * height)});
                    } else {
                        highlight_sources_.push_back({0, source_y});
                    }
                    pictures_.push_back(grid);
                }
            }
        }
    }
    const std::int64_t sw = ctx.width;
    const std::int64_t sh = ctx.height;
    for (Button& b : buttons_) {
        // A button counts only if part of it lies on the screen: at x = -200 with width 200 its
        // right edge is 0, so it is off. Disabled buttons are not drawn and cannot be chosen,
        // though Up and Down still stop on them.
        b.enabled = b.x < sw && b.y < sh && std::int64_t{b.x} + b.width > 0 && std::int64_t{b.y} + b.height > 0;
    }
    // The cursor starts on the first enabled button, or on 0 when there is none.
    cursor_ = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].enabled) {
            cursor_ = i;
            break;
        }
    }
    idle_frames_ = 0;
    base_.begin_fade_in();
}

StepResult TitleMode::button_result(std::uint8_t kind, ModeContext& ctx) {
    StepResult result;
    switch (kind) {
        case kNewGame: result = StepResult::of(StepCode::Restart); break;
        case kLoadGame: result = StepResult::change_mode(ModeId{mode_numbers::kLoad, 0}); break;
        case kContinue:
            // A negative slot becomes 0 first; cast directly to unsigned, it would turn into a
            // huge slot number.
            result = StepResult::slot_action(StepCode::Load, static_cast<std::uint64_t>(std::max(ctx.system_data.last_saved_slot(), 0)));
            break;
        case kExtras: result = StepResult::change_mode(ModeId{mode_numbers::kExtras, 0}); break;
        case kConfigure: result = StepResult::change_mode(ModeId{mode_numbers::kConfig, 0}); break;
        case kAddress:
            // The address goes out as a platform event and the screen stays, so this case returns
            // before the fade-out below. Without an address only the sound is left.
            if (address_) ctx.platform.push_event(PlatformEvent{PlatformEvent::Kind::Text5, *address_, {}});
            return with_sound(StepResult::stay(), 0);
        default: result = StepResult::of(StepCode::Quit); break;
    }
    result.system_sound = 0;
    // The finished result is kept inside the fade and the caller is told to stay for now. A fade
    // time below 1 returns it at once.
    if (base_.fade_out_time >= 1) {
        base_.transition = ModeBase::FadingOut{result, 0, base_.fade_out_time};
        return StepResult::stay();
    }
    return result;
}

StepResult TitleMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) {
        during->system_sound = kNoSystemSound;
        return *during;
    }
    // A limit below 1 turns the idle restart off and leaves the counter alone. With a limit of 3,
    // the third idle step in a row triggers it.
    if (restart_frames_ >= 1 && ++idle_frames_ >= restart_frames_) {
        idle_frames_ = 0;
        const StepResult restart = StepResult::change_mode(restart_target_);
        if (base_.fade_out_time < 1) return restart;
        base_.transition = ModeBase::FadingOut{restart, 0, base_.fade_out_time};
        return StepResult::stay();
    }
    if (buttons_.empty()) return StepResult::stay();
    const std::size_t count = buttons_.size();
    const InputSnapshot& in = ctx.input;
    if (has_key(in.new_keys, kUpKey)) {
        // count is added before 1 is taken away because the index is unsigned: from 0 of 6
        // buttons, (0 + 6 - 1) % 6 gives 5.
        cursor_ = (cursor_ + count - 1) % count;
        idle_frames_ = 0;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kDownKey)) {
        cursor_ = (cursor_ + 1) % count;
        idle_frames_ = 0;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kEnterKey) && cursor_ < count && buttons_[cursor_].enabled) {
        return button_result(buttons_[cursor_].kind, ctx);
    }
    // The pointer is tested even when it has not moved, so resting on an enabled button pulls the
    // cursor back there and restarts the idle count.
    for (std::size_t i = 0; i < count; ++i) {
        const Button& b = buttons_[i];
        if (!b.enabled || !inside(in.pointer_x, in.pointer_y, b.x, b.y, b.width, b.height)) continue;
        cursor_ = i;
        idle_frames_ = 0;
        if ((in.buttons_pressed & InputSnapshot::kButtonLeft) != 0) return button_result(b.kind, ctx);
    }
    return StepResult::stay();
}

// p is a percentage: at counter 5 of 20 it is 75 while fading in and 25 while fading out. The
// length checks guard the division and give clamp a valid range; with no fade p stays 0.
void TitleMode::draw_fade(Framebuffer& fb) const {
    std::int64_t p = 0;
    if (const auto* in = std::get_if<ModeBase::FadingIn>(&base_.transition); in && in->length > 0) {
        p = std::int64_t{std::clamp(in->length - in->counter, 0, in->length)} * 100 / in->length;
    } else if (const auto* out = std::get_if<ModeBase::FadingOut>(&base_.transition); out && out->length > 0) {
        p = std::int64_t{std::clamp(out->counter, 0, out->length)} * 100 / out->length;
    }
    draw_fade_overlay(fb, base_.fade_colour, p);
}

void TitleMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    if (background_) {
        blitter::copy(fb, 0, 0, 0, 0, static_cast<std::int32_t>(background_->width),
                      static_cast<std::int32_t>(background_->height), blitter::pixels_of(*background_), background_->width);
    } else if (layers_show_anything(ctx.effects)) {
        draw_story_layers(ctx);
    } else {
        fill_screen(fb, 0x181C30);
    }
    // One loaded picture switches the whole menu to pictures. Buttons without one are then not
    // drawn, yet still react to keys and pointer.
    const bool any_picture = std::any_of(pictures_.begin(), pictures_.end(), [](const auto& p) { return p.has_value(); });
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (!b.enabled) continue;
        if (any_picture) {
            if (i >= pictures_.size() || !pictures_[i]) continue;
            const auto& source = i == cursor_ ? highlight_sources_[i] : normal_sources_[i];
            draw_picture_part(fb, *pictures_[i], b.x, b.y, source[0], source[1], b.width, b.height);
        } else if (i == cursor_) {
            geo::blend_rect(fb, b.x, b.y, b.width, b.height, 220, 180, 64, 85);
        } else {
            geo::blend_rect(fb, b.x, b.y, b.width, b.height, 80, 100, 150, 85);
        }
    }
    // The fade comes last so that it covers the background and the buttons alike.
    draw_fade(fb);
    fb.dirty.set_full();
}

}  // namespace corvale
