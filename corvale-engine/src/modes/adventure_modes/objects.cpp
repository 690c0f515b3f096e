/*
 * Lets the player pick one object from the content's object table with the pointer or Enter, and
 * passes the outcome on through game variables. Entering loads the settings, resolves the variable
 * names and builds the object list. Each step that gets past the preamble then re-reads the flag
 * variables before looking at input, so choosing and drawing share the same shown and selectable
 * state. A choice leaves the mode with a number counted from 1 in the result variable, while
 * backing out leaves 0 there.
 */
#include "corvale/engine/modes/adventure_modes/objects.hpp"

#include <algorithm>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

constexpr std::string_view kObjectSettings = "selectObject";

// A negative number in the table means the object has no such variable, and refresh then treats
// the condition as met. Number 0 is a real variable.
std::optional<std::uint64_t> table_var(std::int32_t number) {
    if (number < 0) return std::nullopt;
    return static_cast<std::uint64_t>(number);
}

}  // namespace

void SelectObjectMode::read_settings(ModeContext& ctx) {
    const ModeBase& b = base_;
    auto first_of = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::uint64_t> {
        for (std::string_view key : keys)
            if (auto v = var_from_config(b, key, ctx.vars)) return v;
        return std::nullopt;
    };
    // A target changes only when one of its keys resolves, so a value from before survives
    // settings that lack the key. resultVarName is read after resultVarNumber and so wins when
    // both are given.
    if (auto v = first_of({"objectTypeVarName", "selectObjectTypeVarName"})) type_var_ = v;
    if (auto v = first_of({"onButtonVarName"})) pointer_var_ = v;
    if (const std::int32_t n = b.get_int("resultVarNumber", -1); n >= 0) result_var_ = static_cast<std::uint64_t>(n);
    if (auto v = first_of({"resultVarName", "selectObjectResultVarName", "answerVarName"})) result_var_ = v;
    if (auto v = first_of({"resultAddVarName", "selectObjectAddResultVarName"})) add_result_var_ = v;
}

void SelectObjectMode::call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) {
    args_.assign(args.begin(), args.end());
    // The settings are needed here only to learn which variable args[0] goes to; enter loads them
    // again in either case.
    if (!type_var_) {
        load_mode_config(base_, ctx.vfs, kObjectSettings);
        read_settings(ctx);
    }
    if (!args.empty()) set_var(ctx.vars, type_var_, args[0]);
}

void SelectObjectMode::refresh(const ModeContext& ctx) {
    const ObjectTable& table = ctx.content.objects;
    // The list is built once, so later calls update only the flags and the chosen marks survive.
    if (objects_.empty() && !table.objects.empty()) {
        const std::size_t n = std::min(table.objects.size(), kMaxObjects);
        for (std::size_t i = 0; i < n; ++i) {
            const ObjectTable::Object& source = table.objects[i];
            Object o;
            o.index = i;
            o.name = "Object " + std::to_string(i + 1);
            // Table positions are relative to the table's offset. The sum is made in 64 bits
            // before clamping, so extreme values cannot overflow.
            o.rect = Rect{clamp32(std::int64_t{source.position[0]} + table.offset[0]),
                          clamp32(std::int64_t{source.position[1]} + table.offset[1]), 96, 64};
            o.appear_var = table_var(source.appear_var);
            o.enable_var = table_var(source.enable_var);
            objects_.push_back(std::move(o));
        }
    }
    for (Object& o : objects_) {
        // A variable holding 0 hides the object, and a hidden object is not selectable whatever
        // its enable variable says.
        o.shown = !o.appear_var || get_var(ctx.vars, *o.appear_var) != 0;
        o.selectable = o.shown && (!o.enable_var || get_var(ctx.vars, *o.enable_var) != 0);
    }
}

void SelectObjectMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, kObjectSettings);
    read_settings(ctx);
    refresh(ctx);
    // With nothing remembered, an object already under the pointer on the first step counts as
    // newly reached and is written to the pointer variable.
    under_pointer_.reset();
    entry_fade(base_);
}

StepResult SelectObjectMode::choose(ModeContext& ctx, std::size_t object) {
    Object& o = objects_[object];
    // The index must lie within objects_, which both calls in step ensure. A refused choice keeps
    // the mode running and leaves the result variable alone.
    if (!o.selectable) return stay(kCancelSound);
    o.chosen = true;
    set_var(ctx.vars, result_var_, static_cast<std::int32_t>(object + 1));
    set_var(ctx.vars, add_result_var_, 0);
    return adventure_modes::leave_with(base_, kDecideSound);
}

StepResult SelectObjectMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx);
    if (backs_out(in)) {
        set_var(ctx.vars, result_var_, 0);
        return adventure_modes::leave_with(base_, kCancelSound);
    }
    // Where boxes overlap the lowest index wins. Unselectable objects still count as hit, so
    // clicking one gives the cancel sound.
    const auto hit = std::find_if(objects_.begin(), objects_.end(), [&](const Object& o) {
        return o.shown && inside(in.pointer_x, in.pointer_y, o.rect);
    });
    if (hit != objects_.end()) {
        const std::size_t j = hit->index;
        // Written only when the object changes. Moving straight from the first object to the third
        // writes 3, with no 0 in between.
        if (under_pointer_ != j) set_var(ctx.vars, pointer_var_, static_cast<std::int32_t>(j + 1));
        under_pointer_ = j;
        cursor_ = j;
        if (left_click(in)) return choose(ctx, j);
    } else {
        if (under_pointer_) {
            under_pointer_.reset();
            set_var(ctx.vars, pointer_var_, 0);
        }
        // A click on empty ground ends the step, so Enter pressed in the same step chooses
        // nothing.
        if (left_click(in)) return stay();
    }
    if (pressed(in, kEnterKey) && cursor_ < objects_.size() && objects_[cursor_].shown) return choose(ctx, cursor_);
    return stay();
}

void SelectObjectMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(24, 34, 28));
    for (const Object& o : objects_) {
        if (!o.shown) continue;
        // The cursor stays on the last object pointed at, so that one remains lit after the
        // pointer has moved away.
        const bool lit = o.index == cursor_ || under_pointer_ == o.index;
        std::uint32_t fill = bgr(38, 72, 54);
        if (!o.selectable) fill = bgr(40, 40, 44);
        else if (o.chosen) fill = bgr(50, 96, 70);
        else if (lit) fill = bgr(80, 140, 100);
        draw_frame_box(fb, o.rect, fill, lit ? bgr(255, 235, 110) : bgr(150, 200, 170));
        label(ctx, o.rect.x + 6, o.rect.y + 8, o.name);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
