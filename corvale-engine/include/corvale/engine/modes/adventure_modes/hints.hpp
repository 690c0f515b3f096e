#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/encoding.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

// The game's hints: the hint selection ("selecthint") lists the groups whose unlock variable is
// set; choosing one opens the hint pages ("printhint") of that group, each hint open or locked.
class SelectHintMode final : public Mode {
public:
    // Groups read from settings are cut to this many.
    static constexpr std::int32_t kMaxGroups = 1024;

    struct Group {
        std::optional<std::uint64_t> unlock_var;  // available while non-zero; always when unbound
        std::string name;
        std::size_t index = 0;
        Rect rect;
        bool available = false;
    };

    ModeId number() const override { return ModeId{33, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const std::vector<Group>& groups() const { return groups_; }
    std::size_t cursor() const { return cursor_; }

private:
    void build(ModeContext& ctx);
    void refresh(const ModeContext& ctx);
    StepResult choose(ModeContext& ctx, std::size_t group);

    std::vector<Group> groups_;
    std::size_t cursor_ = 0;
    std::optional<std::size_t> under_pointer_;
};

class PrintHintMode final : public Mode {
public:
    // Groups and hints per group read from settings are cut to this many, and all hints
    // together to kMaxHints.
    static constexpr std::int32_t kMaxGroups = 1024;
    static constexpr std::int32_t kMaxHintsPerGroup = 1024;
    static constexpr std::int32_t kMaxHints = 16384;

    // A hint's text as the settings file holds it, decoded when asked for: a value in a legacy
    // encoding can decode to three times its bytes, and a hint keeps it for the screen's lifetime.
    class Text {
    public:
        Text() = default;
        Text(std::string_view raw, bool plain, std::optional<TextEncoding> encoding);
        std::string decoded() const;
        bool empty() const;
        // What the hint's box shows: the decoding's first 4 KiB at most, ending where a
        // character ends (a box shows a few dozen characters of a text that can run to the
        // settings file's cap).
        std::string shown() const;
        friend bool operator==(const Text& text, std::string_view utf8) { return text.decoded() == utf8; }

    private:
        std::string raw_;
        bool plain_ = true;  // the raw bytes are the text
        std::optional<TextEncoding> encoding_;  // the file's; none when each value decodes on its own
    };

    struct Hint {
        std::optional<std::uint64_t> unlock_var;  // open while non-zero; always when unbound
        std::string label;
        Text text;
        bool open = false;
    };

    PrintHintMode();

    ModeId number() const override { return ModeId{35, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Argument 0, when 0 or more, is noted as the current group; entering takes the group chosen
    // on the hint selection all the same.
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    const std::vector<std::vector<Hint>>& groups() const { return groups_; }
    std::int32_t current_group() const { return group_; }
    std::int32_t page() const { return page_; }
    // Pages of the current group, at least 1.
    std::int32_t page_count() const;

private:
    void build(ModeContext& ctx);
    void refresh(const ModeContext& ctx);
    const std::vector<Hint>* current() const;
    std::int64_t per_page() const;

    std::vector<std::vector<Hint>> groups_;
    // The shown texts of the hints on the drawn page, made when the page changes rather than on
    // every frame.
    std::vector<std::string> shown_;
    std::optional<std::pair<std::int32_t, std::int32_t>> shown_page_;  // group, page
    std::vector<std::int32_t> args_;
    std::int32_t columns_ = 2;
    std::int32_t rows_ = 2;
    std::int32_t group_ = 0;
    std::int32_t page_ = 0;
};

}  // namespace corvale
