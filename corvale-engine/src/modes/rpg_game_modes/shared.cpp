#include "modes/rpg_game_modes/shared.hpp"

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/text/font.hpp"

namespace corvale::rpg_game_modes {

StepResult stay(bool redraw, std::uint8_t sound) {
    StepResult result = StepResult::stay(redraw);
    result.system_sound = sound;
    return result;
}

StepResult leave_screen(ModeBase& base, std::uint8_t sound) {
    StepResult result = base.end_screen();
    result.system_sound = sound;
    return result;
}

bool bind_variable(const KeyValueList& settings, std::string_view key, const Vars& vars,
                   std::optional<std::uint32_t>& binding) {
    const std::string* name = settings.find(key);
    if (name == nullptr) return false;
    binding = vars.number_by_name(*name);
    return true;
}

std::int32_t read_variable(const Vars& vars, std::optional<std::uint32_t> binding) {
    return binding ? vars.get(*binding) : 0;
}

void write_variable(Vars& vars, std::optional<std::uint32_t> binding, std::int32_t value) {
    if (binding) vars.set(*binding, value);
}

std::optional<std::uint32_t> table_variable(std::int32_t number) {
    if (number < 0) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::optional<std::uint32_t> entry_variable(const Vars& vars, std::int32_t number, std::string_view name) {
    if (number >= 0) return static_cast<std::uint32_t>(number);
    if (name.empty()) return std::nullopt;
    return vars.number_by_name(name);
}

void label(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::uint32_t colour) {
    ctx.text.draw_text(ctx.framebuffer, x, y, text, static_cast<std::int32_t>(ctx.text.default_size()), colour);
}

void fill_screen(Framebuffer& fb, std::uint32_t colour) { fb.fill_rect(0, 0, fb.signed_width(), std::max(fb.height, 0), colour); }

void finish_frame(const ModeBase& base, Framebuffer& fb) {
    base.draw_fade(fb);
    fb.dirty.set_full();
}

}  // namespace corvale::rpg_game_modes
