#pragma once

// The flow chart: the game's scene graph drawn as scrollable charts of linked nodes. A node is
// open when it has been seen (or, in a story chart, when a seen node links to it); choosing an
// open node hands its number to the script. A game with "chartMenu" settings gets a menu chart,
// one with only "chart" settings a story chart (centred nodes, chart switches, a background
// picture, and a choice that marks the node seen and starts the story from it).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"

namespace corvale {

class SelectChartMode final : public Mode {
public:
    struct SwitchButton {
        Rect box;
        std::optional<Picture> picture1;
        std::optional<Picture> picture2;
        std::int32_t src_x2 = 0;
        std::int32_t src_y2 = 54;
    };
    struct Rgb8 {
        std::int32_t r = 0, g = 0, b = 0;
    };

    ModeId number() const override { return ModeId{31, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // 0 mark seen, 1 completion percent, 2 check complete, 3 open a chart, 4 node state,
    // 5 mark seen and save.
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;
    // A chart nobody scrolls or points at draws the same picture frame after frame, and at a
    // large screen over a dense chart that drawing is the costliest of any screen.
    bool note_picture(const ModeContext& ctx) override;
    bool same_picture(const ModeContext& ctx) const override;

    bool node_open(const ContentLists& content, std::int32_t number) const;
    std::optional<std::int32_t> hit_test(std::int32_t x, std::int32_t y) const;

    bool story_chart() const { return story_; }
    const std::vector<ChartList>& charts() const { return shared_charts_ != nullptr ? *shared_charts_ : own_charts_; }
    std::size_t current_chart() const { return current_chart_; }
    std::int32_t current_node() const { return current_node_; }
    std::optional<std::int32_t> cursor() const { return cursor_; }
    std::int64_t scroll_x() const { return scroll_x_; }
    std::int64_t scroll_y() const { return scroll_y_; }
    const std::map<std::int32_t, std::uint8_t>& node_states() const { return states_; }
    // Work of the last frame: the nodes that show in it, those of them drawn one by one (the
    // others are painted pixel by pixel), and the places the last hit test looked at.
    std::size_t nodes_drawn() const { return nodes_drawn_; }
    std::size_t nodes_drawn_whole() const { return nodes_drawn_whole_; }
    std::size_t places_tested() const { return places_tested_; }
    // The lines of links the last frame drew.
    std::size_t links_drawn() const { return links_drawn_; }
    // Places of the chart a drawing has walked to map the screen's top boxes, since the screen
    // was made.
    std::uint64_t places_mapped() const { return places_mapped_; }

private:
    struct Place {
        std::int32_t y = 0;
        std::int32_t x = 0;
        std::uint32_t first = 0;
        std::uint32_t last = 0;  // the node on top
    };
    // A box that may be on top somewhere in this frame: its place, and what the frame found out
    // about it. Millions of boxes may show on a large screen, so the entry is kept small: the
    // box's place gives where it stands and its top node, and the state word whether it is on top
    // at some pixel, and at one of its text area (then it is drawn whole), else, once coloured,
    // its colours' entry in palette_.
    struct Shown {
        static constexpr std::uint32_t kShows = 1u << 30;
        static constexpr std::uint32_t kText = 1u << 31;
        static constexpr std::uint32_t kPalette = kShows - 1;
        std::uint32_t place = 0;
        std::uint32_t state = 0;
    };
    // A box drawn whole: its entry in shown_, and the bounds of the pixels where it is the top box.
    struct WholeBox {
        std::uint32_t shown = 0;
        Rect owned{};
    };

    struct LinkTarget {
        std::int32_t node = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    // Lookups over one chart built when the charts are loaded, so that the open test does not walk
    // the chart (the chart's own number table finds a node by number).
    struct ChartIndex {
        // (number, node linking to it) as one word, sorted: the sources of a number are a range
        // found by search.
        std::vector<std::uint64_t> linked_from;
        // Per link of every node, in node order: the node it names, or -1, and that node's place,
        // so that a frame culls and draws lines without reading the nodes. One array, not one per node: a chart
        // may be millions of nodes without links.
        std::vector<LinkTarget> targets;
        // Every place that holds a node, sorted by row, then column, with the first and the last
        // node there. A frame finds the places on the screen by searching, never by walking the
        // chart: a hostile chart holds millions of nodes, stacked on one place or spread out.
        std::vector<Place> places;
        // Whether the places' top nodes rise with the places, as in a chart laid out row by row.
        bool tops_in_order = false;
        // The nodes with links, with the place of their first link among the targets.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> linking;
    };

    bool load_settings(const Vfs& vfs);
    void read_settings(ModeContext& ctx);
    void load_chart_list(ModeContext& ctx);
    void index_charts();
    static void index_chart(const ChartNodes& records, ChartIndex& ix);
    void load_pictures(const Vfs& vfs);
    bool valid_chart() const { return current_chart_ < charts().size(); }
    std::optional<std::size_t> index_in_current(std::int32_t number) const;
    std::int32_t node_bits_anywhere(std::int32_t number) const;
    Rect node_box(const ChartNodes::Fields& node) const;
    // Calls visit(place index) for every place of the current chart whose position lies in
    // [x0, x1] x [y0, y1].
    // The same a row at a time: visit(y, begin, end) for the places [begin, end) of row y.
    template <class Visit>
    void for_each_row_in(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, Visit&& visit) const;
    template <class Visit>
    void for_each_place_in(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, Visit&& visit) const;
    // Where the screen's top-left pixel stands in chart coordinates, as places are kept.
    std::pair<std::int64_t, std::int64_t> grid_origin() const;
    std::size_t find_owners(std::int32_t w, std::int32_t h);
    template <class Whole, class Colours>
    void draw_plain_boxes(Framebuffer& fb, std::int32_t w, std::int32_t h, Whole&& whole, Colours&& colours);
    void pick_chart(std::size_t index, const Vfs& vfs);
    std::int32_t command_node(const Vars& vars) const;

    std::optional<std::uint64_t> slot_var_, from_var_, place_var_, map_var_, percent_var_, check_var_, open_var_;
    bool story_ = false;
    // The charts of the content lists, which the script's chart functions read too, seen in place;
    // the screen reads its own only when those are missing.
    const std::vector<ChartList>* shared_charts_ = nullptr;
    std::vector<ChartList> own_charts_;
    std::vector<ChartIndex> index_;
    std::size_t current_chart_ = 0;
    std::int64_t scroll_x_ = 0;
    std::int64_t scroll_y_ = 0;
    std::int32_t slot_w_ = 140;
    std::int32_t slot_h_ = 48;
    std::int32_t block_size_ = 1000;
    std::int32_t basic_ = 1;
    std::int32_t current_node_ = 0;
    std::optional<std::int32_t> cursor_;
    Rgb8 line_colours_[3] = {{133, 199, 70}, {113, 159, 206}, {45, 88, 122}};
    std::vector<SwitchButton> buttons_;
    bool buttons_read_ = false;
    std::optional<Picture> background_;
    std::optional<Picture> sheets_[3];
    std::optional<std::size_t> pictures_for_;
    std::optional<Picture> closed_picture_, status_window_, complete_mark_;
    std::map<std::int32_t, std::uint8_t> states_;
    // Scratch of each frame, kept so that a warm frame allocates nothing.
    std::vector<Shown> shown_;
    std::vector<std::uint32_t> owners_;
    // A word w of owners_ stands for shown_[w - entry_base_].
    std::uint32_t entry_base_ = 1;
    std::vector<std::uint32_t> suffix_;
    // The nodes on top at some pixel, a bit a node of the chart (cleared after each frame), and
    // how many come before each word of them.
    std::vector<std::uint64_t> winners_;
    std::vector<std::uint32_t> ranks_;
    // The fill and frame colours (screen words) of the boxes painted in this frame.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> palette_;
    std::vector<WholeBox> whole_;
    std::vector<std::uint32_t> stacked_;
    std::size_t nodes_drawn_ = 0;
    std::size_t links_drawn_ = 0;
    std::uint64_t places_mapped_ = 0;
    // Counts changes of `states_`, so that a noted drawing need not keep a copy of them.
    std::uint64_t states_serial_ = 0;

    // What the noted drawing depended on. Settings, slot size and the pictures of a chart change
    // only on entering the screen or picking another chart, which the chart's number and the
    // state serial (bumped on entering) stand for.
    struct NotedPicture {
        bool valid = false;
        const std::vector<ChartList>* charts = nullptr;
        std::size_t chart_count = 0;
        std::size_t chart = 0;
        std::int64_t scroll_x = 0;
        std::int64_t scroll_y = 0;
        std::int32_t current_node = 0;
        std::optional<std::int32_t> cursor;
        std::uint64_t states = 0;
        std::uint64_t progress = 0;
        std::uint64_t strings = 0;
        std::uint64_t appearance = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        Rect clip{};
    };
    NotedPicture noted_;
    std::size_t nodes_drawn_whole_ = 0;
    mutable std::size_t places_tested_ = 0;
};

}  // namespace corvale
