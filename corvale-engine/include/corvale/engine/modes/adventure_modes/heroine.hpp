#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

// The player picks one of up to twelve heroines, panels in rows of four ("selectheroin"); a
// heroine shows while her variable is non-zero, and the choice goes to a result variable.
class SelectHeroinMode final : public Mode {
public:
    static constexpr std::int32_t kMaxHeroines = 12;

    struct Heroine {
        std::optional<std::uint64_t> var;        // available while non-zero; always when unbound
        std::optional<std::uint64_t> level_var;  // no setting binds it
        std::string name;
        std::size_t index = 0;
        Rect rect;
        std::int32_t level = 0;
        bool available = false;
    };

    ModeId number() const override { return ModeId{28, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const std::vector<Heroine>& heroines() const { return heroines_; }
    std::size_t cursor() const { return cursor_; }
    std::int32_t turn_counter() const { return turn_counter_; }

private:
    void read_settings(ModeContext& ctx);
    void refresh(const ModeContext& ctx);
    std::vector<std::size_t> available() const;
    StepResult choose(ModeContext& ctx, std::size_t heroine);
    StepResult cancel(ModeContext& ctx);

    std::optional<std::uint64_t> result_var_;
    std::optional<std::size_t> under_pointer_;
    std::vector<Heroine> heroines_;
    std::int32_t print_max_ = 4;
    std::size_t cursor_ = 0;
    std::int32_t turn_frames_ = 10;
    std::int32_t turn_counter_ = 0;
};

}  // namespace corvale
