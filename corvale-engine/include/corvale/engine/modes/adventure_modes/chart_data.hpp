#pragma once

// The game's flow charts as both the chart screen and the script's chart functions see them:
// the chart files, their nodes counted against the progress flags, and completion percents.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "corvale/archive/namelist.hpp"
#include "corvale/save/progression.hpp"

namespace corvale {

class Vfs;
struct ContentLists;

namespace adventure_modes {

// Chart counts come from settings and scripts; no game has more charts than this, and a
// hostile count must not turn into millions of file reads.
inline constexpr std::uint32_t kMaxCharts = 1024;

// Chart n (1, 2, ...): "chart\chart{n}.fxf", else "chart\chart{n}.xtx", parsed as chart index
// n - 1 with the block size. None when neither file reads.
std::optional<ChartList> read_chart(const Vfs& vfs, std::uint32_t n, std::int32_t block_size);

// Fills the content lists' chart table when it is empty: chart 1 when it reads, then charts
// 2 .. count until the first that does not. A filled table is left alone; the count is cut
// to kMaxCharts.
void load_charts(ContentLists& content, const Vfs& vfs, std::uint32_t count, std::int32_t block_size);

// Completion percent of chart `index` (from 0) of the table; 0 beyond the table, for a chart
// without nodes or with no weight.
std::uint32_t chart_percent(const ContentLists& content, std::size_t index);
// Completion percent of the first min(n, table length) charts taken together.
std::uint32_t all_charts_percent(const ContentLists& content, std::size_t n);
// The same rule over any charts: each node weighs max(1, bits) and counts the set bits among
// the first min(8, bits) of its seen byte (bit 0 alone below 2 bits); some done but under 1 %
// shows 1, not all done shows at most 99.
std::uint32_t completion_percent(const ProgressFlags& flags, std::span<const ChartList> charts);

// The seen byte of a node number; 0 for a negative number or one beyond the seen words.
std::uint8_t seen_byte(const ProgressFlags& flags, std::int32_t number);
// The used byte of a node number; 0 for a negative number or one beyond the used bytes.
std::uint8_t used_byte(const ProgressFlags& flags, std::int32_t number);
// The first min(8, max(1, bits)) bits of the node's seen byte are all set.
bool node_complete(const ProgressFlags& flags, std::int32_t number, std::int32_t bits);

// Where a node stands: its chart in the table and its index there.
struct NodePlace {
    std::size_t chart = 0;
    std::size_t index = 0;
};
// The first node with this number, searched chart by chart in table order.
std::optional<NodePlace> locate_node(std::span<const ChartList> charts, std::int32_t number);
// The same node made whole (and kept by its chart): for a caller that needs its texts. A caller
// that asks many numbers reads the fields of locate_node's answer instead.
const ChartNode* find_node(std::span<const ChartList> charts, std::int32_t number);

}  // namespace adventure_modes
}  // namespace corvale
