// Chart files: the first 8 bytes pick the chart index and block size, the rest is the file,
// read in both forms.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvale/archive/namelist.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void exercise(corvale::ByteView bytes, std::int32_t chart_index, std::int32_t block_size, bool inverted) {
    const auto chart = corvale::ChartList::parse(bytes, chart_index, inverted, block_size);
    check(chart.has_value());
    check(chart->leading_number >= 1800);
    for (const corvale::ChartNode& record : chart->records) {
        check(record.flag_bits >= 1);
        check(record.texts.size() <= 3 && record.marked_texts.size() <= 3);
        check(record.number <= chart->max_number);
        check(record.enabled);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t chart_index = 0;
    std::int32_t block_size = 100;
    if (size >= 8) {
        std::memcpy(&chart_index, data, 4);
        std::memcpy(&block_size, data + 4, 4);
        data += 8;
        size -= 8;
    }
    const corvale::ByteView bytes(data, size);
    exercise(bytes, chart_index, block_size, false);
    exercise(bytes, chart_index, block_size, true);
    return 0;
}
