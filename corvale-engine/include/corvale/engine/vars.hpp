#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/index_iterator.hpp"
#include "corvale/core/input.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/engine/name_index.hpp"

namespace corvale {

// A civil date and time of day (UTC) as the system variables report it.
struct DateTime {
    std::int32_t year = 1970;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t week = 4;  // 0 Sunday .. 6 Saturday
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;  // never taken from the clock
};

// What the live system variables answer during one script run. The engine fills it before
// the run; the clock and the random state come from outside so runs are reproducible.
struct SystemSnapshot {
    std::int32_t mode = 0;  // current internal mode and its argument
    std::int32_t mode_argument = 0;
    // The current frame's input (pointer, buttons, wheel); without one these read 0.
    const InputSnapshot* input = nullptr;
    // The engine's script random state; "rnd" reads advance it. Without one "rnd" reads 0.
    std::uint64_t* random_state = nullptr;
    DateTime now;
    std::int32_t cg_percent = 0;
    std::int32_t scene_percent = 0;
    std::int32_t listen_bgm_mode = 0;
    std::int32_t listen_bgm_number = 0;
};

// The system variables in the order a read tests their bindings; Date and Year are bound by
// name but answer nothing live.
enum class SystemVar : std::uint8_t {
    Rnd, Week, Holiday, SystemYear, SystemMonth, SystemDay, SystemHour, SystemMinute,
    SystemSecond, SystemWeek, SystemMillisecond, MouseX, MouseY, Trig1, Trig2, Trig3, Click1,
    Click2, Click3, Wheel, Mode, Direct3d, PixelShader, VertexShader, CgPercent, ScenePercent,
    ListenBgmMode, ListenBgmNumber, Date, Year,
};
inline constexpr std::size_t kSystemVarCount = 30;

// The variables' names, read like a std::vector<std::string> (variable k's name at k, "" for a
// number without one): the game's list as it was read, with the names given one by one since
// written over it.
class VarNames : public IndexedList<VarNames, std::string> {
public:
    std::size_t size() const { return size_; }
    std::string operator[](std::size_t i) const;

private:
    friend class Vars;
    TokenList list_;
    // Few: only names registered one at a time land here.
    std::unordered_map<std::uint32_t, std::string> set_;
    std::size_t size_ = 0;
};

// The game variables: a fixed array of i32 by number, the names from the game's variable list,
// the system-variable bindings and the layer-off mask.
class Vars {
public:
    // max(count, 1024) zeroed values, no names, no bindings.
    explicit Vars(std::size_t count);

    // Clears names and the name map (bindings stay) and registers token k as variable k's name.
    // The list is kept as it is (no copy of a name per variable); a name it repeats belongs to
    // its last variable.
    void load_names(TokenList names);
    void register_name(std::uint32_t number, std::string_view name);
    std::optional<std::uint32_t> number_by_name(std::string_view name) const;

    // The script's read: a bound system variable answers live, then the array, then the
    // literal rule (bit 15 set: the low 15 bits; else 0).
    std::int32_t read_system(std::uint32_t number, const SystemSnapshot& snapshot) const;
    // The plain read of screens and system functions: the array, then the literal rule.
    std::int32_t get(std::uint32_t number) const;
    // Dropped for numbers outside the array.
    void set(std::uint32_t number, std::int32_t value);

    // The "adjustdate" user function: normalises the script date held in "year" and "date".
    void adjust_date();

    std::span<std::int32_t> values() { return values_; }
    std::span<const std::int32_t> values() const { return values_; }
    const VarNames& names() const { return names_; }
    std::optional<std::uint32_t> binding(SystemVar var) const {
        return bindings_[static_cast<std::size_t>(var)];
    }
    // Bit (n % 64) of word n / 64 set for every number a script read answers live; one bit per
    // value a script can name (16-bit numbers), so the words cover min(count, 65536) values.
    std::span<const std::uint64_t> live_mask() const { return live_mask_; }

    std::uint32_t layer_off_mask() const { return layer_off_mask_; }
    void set_layer_off_mask(std::uint32_t mask) { layer_off_mask_ = mask; }

private:
    std::int32_t script_year() const;
    std::int32_t script_date() const;
    void rebuild_live();

    std::vector<std::int32_t> values_;
    VarNames names_;
    // The loaded list's names (the last variable of each) ...
    NameIndex list_index_;
    // ... and the names registered one at a time since, which win over the list's.
    std::unordered_map<std::string, std::uint32_t> registered_;
    std::array<std::optional<std::uint32_t>, kSystemVarCount> bindings_{};
    // The bound live variables in read-test order, so a read scans only what is bound.
    std::vector<std::pair<std::uint32_t, SystemVar>> live_;
    std::vector<std::uint64_t> live_mask_;
    std::uint32_t layer_off_mask_ = 0;
};

namespace vars {

struct Date {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    friend bool operator==(const Date&, const Date&) = default;
};

// Gregorian normalisation: months outside 1..12 move whole years, overflowing and
// non-positive days move across months.
Date normalize_date(std::int32_t year, std::int32_t month, std::int32_t day);

// Day of the week of the script date (0 Sunday), as "week" reports it.
std::int32_t script_week(std::int32_t year, std::int32_t date);
bool script_holiday(std::int32_t year, std::int32_t date);

// The external mode number that "mode" reports for an internal mode and its argument.
std::int32_t mode_external_number(std::int32_t mode, std::int32_t argument);

// One draw of the script random numbers (SplitMix64), 0 to 9999; advances the state.
std::int32_t next_random(std::uint64_t& state);

// Seconds since 1970-01-01 UTC (earlier reads as 0) split into the civil date and time.
DateTime date_time_from_unix(std::int64_t seconds);
// A clock reading as the system variables report it (milliseconds stay 0).
DateTime date_time_from(const LocalTime& time);

}  // namespace vars
}  // namespace corvale
