#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

// The player picks one of the objects laid out on the screen ("selectobject"); the objects come
// from the content lists' object table, the choice and the object under the pointer go to
// variables named in the settings.
class SelectObjectMode final : public Mode {
public:
    // Objects taken from the table.
    static constexpr std::size_t kMaxObjects = 1024;

    struct Object {
        std::optional<std::uint64_t> appear_var;  // shown while non-zero; always when unbound
        std::optional<std::uint64_t> enable_var;  // selectable while non-zero; always when unbound
        std::string name;
        std::size_t index = 0;
        Rect rect;
        bool shown = false;
        bool selectable = false;
        bool chosen = false;  // stays for the rest of the run
    };

    ModeId number() const override { return ModeId{37, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Argument 0 goes to the object type variable (its settings are read first if it is not
    // bound yet).
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    const std::vector<Object>& objects() const { return objects_; }
    std::size_t cursor() const { return cursor_; }

private:
    void read_settings(ModeContext& ctx);
    void refresh(const ModeContext& ctx);
    StepResult choose(ModeContext& ctx, std::size_t object);

    std::vector<std::int32_t> args_;
    std::optional<std::uint64_t> type_var_;
    std::optional<std::uint64_t> result_var_;
    std::optional<std::uint64_t> add_result_var_;
    std::optional<std::uint64_t> pointer_var_;
    std::optional<std::size_t> under_pointer_;
    std::size_t cursor_ = 0;
    std::vector<Object> objects_;
};

}  // namespace corvale
