#pragma once

// Place selection: the player picks a place on a map (or on one of several maps behind tabs),
// seeing which character stands where, and the choice goes back to the script in variables.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

// Built twice, as "selectplace" (20, one map) and "selectplace2" (32, maps behind tabs); its
// settings name is its screen name.
class SelectPlaceMode final : public Mode {
public:
    struct Place {
        std::optional<std::uint64_t> appear_var;
        std::optional<std::uint64_t> select_var;
        std::optional<std::uint64_t> chara_var;
        std::string name;
        Rect box;
        std::int32_t tab = 0;
        std::int32_t chara = 0;  // refreshed from the variables on every entry and step
        bool shown = true;
        bool selectable = true;
    };

    explicit SelectPlaceMode(std::int32_t internal);

    ModeId number() const override { return ModeId{internal_, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    const std::vector<Place>& places() const { return places_; }
    std::size_t cursor() const { return cursor_; }
    std::int32_t current_tab() const { return current_tab_; }
    std::optional<std::size_t> open_question() const {
        return confirm_open_ ? std::optional<std::size_t>(confirm_place_) : std::nullopt;
    }

private:
    const char* settings_name() const { return tabbed_ ? "selectplace2" : "selectplace"; }
    void read_settings(ModeContext& ctx);
    void refresh(const Vars& vars);
    bool visible(const Place& place) const { return place.shown && (!tabbed_ || place.tab == current_tab_); }
    std::vector<std::size_t> visible_places() const;
    bool cursor_keys(const InputSnapshot& in);

    std::int32_t internal_;
    bool tabbed_;
    std::vector<std::string> tab_names_;
    std::int32_t tab_count_;
    std::int32_t current_tab_ = 0;
    std::vector<Place> places_;
    std::size_t cursor_ = 0;
    bool hovering_ = false;
    std::size_t hovered_ = 0;
    bool confirm_open_ = false;
    std::size_t confirm_place_ = 0;
    std::optional<std::uint64_t> place_var_;
    std::optional<std::uint64_t> chara_var_;
    bool appear_check_ = true;
    bool chara_check_ = true;
    bool select_check_ = true;
    bool chara_only_ = false;
    bool return_chara_ = false;
    bool confirm_ = false;
    std::vector<std::int32_t> args_;
};

}  // namespace corvale
