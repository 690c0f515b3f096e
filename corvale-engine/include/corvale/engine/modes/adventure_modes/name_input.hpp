#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/text/input_box.hpp"

namespace corvale {

// The hero's family and given names typed into two fields of an input box ("nameinput"). "OK"
// stores them in the system data and the engine's replacement strings, so message markup
// shows them from then on.
class NameInputMode final : public Mode {
public:
    static constexpr std::int32_t kFamily = 0;
    static constexpr std::int32_t kGiven = 1;

    NameInputMode();

    ModeId number() const override { return ModeId{26, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // Control characters and "#" dropped, then as many characters as fit `byte_limit` bytes of
    // Shift_JIS.
    static std::string fit_name(std::string_view text, std::size_t byte_limit);

    // The box's text back into the current field (a fixed field keeps its text).
    void store_box_text();
    // Leaves the current field (keeping what was typed) for `field`.
    void select_field(std::int32_t field);
    // The "Default" button.
    void reset_to_defaults();
    // The "OK" button.
    StepResult commit(ModeContext& ctx);

    const std::string& family_text() const { return fields_[kFamily].text; }
    const std::string& given_text() const { return fields_[kGiven].text; }
    const std::vector<std::int32_t>& field_order() const { return order_; }
    std::int32_t current_field() const { return current_; }
    const InputBox& box() const { return box_; }
    std::int32_t frame_count() const { return frames_; }

private:
    struct Field {
        std::string text;
        std::string default_text;
        std::size_t byte_limit = 8;
        bool offered = true;
        bool fixed = false;
    };

    void read_settings(ModeContext& ctx);
    // Makes `field` current and shows its text in the box.
    void show_field(std::int32_t field);
    bool selectable(std::int32_t field) const { return fields_[field].offered && !fields_[field].fixed; }
    StepResult go_to(std::int32_t field);
    StepResult back(ModeContext& ctx);
    StepResult leave_with(ModeContext& ctx, std::int32_t status, std::uint8_t sound);
    void remove_last_character();

    std::array<Field, 2> fields_;
    std::optional<std::uint64_t> status_var_;
    std::optional<std::uint64_t> time_var_;
    InputBox box_{2, 2};
    std::vector<std::int32_t> order_{kFamily, kGiven};
    std::size_t order_position_ = 0;
    std::int32_t current_ = kFamily;
    bool given_first_ = false;
    bool back_leaves_ = true;
    bool blank_takes_default_ = true;
    std::int32_t frames_ = 0;
    Rect ok_button_{180, 340, 120, 40};
    Rect cancel_button_{320, 340, 120, 40};
    Rect default_button_{460, 340, 140, 40};
};

}  // namespace corvale
