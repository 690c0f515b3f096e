#include "corvale/engine/backlog.hpp"

#include <utility>
#include <vector>

namespace corvale {

void Backlog::add_message(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        BacklogEntry entry;
        entry.text = std::string(line);
        if (i == 0) entry.voice_names = voices;
        entry.end_of_message = i + 1 == lines.size();
        entry.colour = colour & 0xFFFFFF;
        push(std::move(entry));
    }
    scroll = 0;
}

void Backlog::add_continued(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices) {
    if (!entries_.empty()) entries_.back().end_of_message = false;
    add_message(text, colour, voices);
}

void Backlog::push(BacklogEntry entry) {
    if (entries_.size() >= kLimit) entries_.pop_front();
    entries_.push_back(std::move(entry));
}

void Backlog::clear() {
    entries_.clear();
    scroll = 0;
}

}  // namespace corvale
