#pragma once

// The picture book: a numbered collection shown as pages of boxes. An entry is seen when its bit
// is set in one of the game's appear variables (30 entries to a variable); seen entries open a
// detail view, or go back to the script as the chosen number.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/engine/catalog_entry.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

class SelectZukanMode final : public Mode {
public:
    ModeId number() const override { return ModeId{22, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Marks entry a (the first argument, from 1) seen, in its appear variable too; any kind.
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;

    // The entry under (x, y) on the current page.
    std::optional<std::size_t> hit_test(std::int32_t x, std::int32_t y) const;
    // The nearest seen entry after / before an index.
    std::optional<std::size_t> next_seen(std::size_t from) const;
    std::optional<std::size_t> prev_seen(std::size_t from) const;

    const std::vector<CatalogEntry>& entries() const { return entries_; }
    const std::vector<std::uint64_t>& appear_vars() const { return appear_vars_; }
    std::size_t page() const { return page_; }
    std::size_t pages() const;
    std::size_t cursor() const { return cursor_; }
    std::optional<std::size_t> detail() const {
        return detail_open_ ? std::optional<std::size_t>(selected_) : std::nullopt;
    }
    std::int32_t box_width() const { return size_x_; }

private:
    void read_settings(ModeContext& ctx);
    void refresh(const Vars& vars);
    std::int64_t per_page() const;
    Rect box(std::size_t slot) const;

    std::vector<CatalogEntry> entries_;
    std::vector<std::uint64_t> appear_vars_;
    std::optional<std::uint64_t> return_var_;
    std::int32_t columns_ = 4;
    std::int32_t rows_ = 3;
    std::int32_t print_x_ = 40;
    std::int32_t print_y_ = 60;
    std::int32_t next_x_ = 180;
    std::int32_t next_y_ = 120;
    std::int32_t size_x_ = 164;
    std::int32_t size_y_ = 104;
    std::size_t page_ = 0;
    std::size_t cursor_ = 0;
    bool hovering_ = false;
    std::size_t hovered_ = 0;
    bool detail_open_ = false;
    std::size_t selected_ = 0;
};

}  // namespace corvale
