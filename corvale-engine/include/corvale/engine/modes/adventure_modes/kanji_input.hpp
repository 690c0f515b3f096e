#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/text/input_box.hpp"

namespace corvale {

// Free text entry ("kanjiinput"): characters come from the host's text or from three on-screen
// tables, form a composing text that can be converted into a candidate, and "Done" stores what
// was committed in a user or system replacement string or as the hero's family or given name.
class KanjiInputMode final : public Mode {
public:
    static constexpr std::size_t kMaxCharacters = 16;

    ModeId number() const override { return ModeId{42, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Argument 0: the replacement string's index (when 0 or more); argument 1: where the text
    // goes (0 user string, 1 system string, 2 family name, 3 given name).
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    // Characters of the committed, candidate and composing texts together.
    std::size_t char_count() const;
    void add_char(char32_t c);
    void convert();
    void commit_composition();
    void backspace();
    StepResult finish(ModeContext& ctx);

    // Text to candidates; empty unless a caller fills it, so a conversion offers the composing
    // text itself.
    InputBoxState& conversion_table() { return conversion_; }

    const std::string& committed() const { return committed_; }
    const std::string& candidate() const { return candidate_; }
    const std::string& composing() const { return composing_; }
    std::uint8_t table_number() const { return table_; }
    std::size_t table_cursor() const { return cursor_; }
    std::int32_t slot_index() const { return slot_; }
    std::int32_t target_kind() const { return target_; }

private:
    StepResult back(ModeContext& ctx);
    // The box of cell i of the current table.
    Rect cell_box(std::size_t i) const;

    std::string committed_;
    std::string candidate_;
    std::string composing_;
    std::vector<std::string> candidates_;
    std::size_t candidate_index_ = 0;
    InputBoxState conversion_;
    std::vector<std::int32_t> args_;
    std::int32_t slot_ = 0;
    std::int32_t target_ = 0;
    std::uint8_t table_ = 0;
    std::size_t cursor_ = 0;
    std::int32_t print_x_ = 80;
    std::int32_t print_y_ = 72;
    std::int32_t font_size_ = 24;
};

}  // namespace corvale
