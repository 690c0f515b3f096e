#pragma once

// The history of shown message lines and chosen choices, at most 256 entries.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/save/slot.hpp"

namespace corvale {

struct BacklogEntry {
    std::string text;
    std::array<std::string, 4> voice_names;
    bool end_of_message = false;
    std::uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
    // A line the backlog screen can jump back to: the save slot that holds its scene. Nothing
    // records one yet, so lines have none unless made so.
    bool jump = false;
    std::int32_t scene_slot = -1;
};

class Backlog {
public:
    static constexpr std::size_t kLimit = 256;

    void add_message(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices);
    void add_continued(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices);
    void push(BacklogEntry entry);
    void clear();
    // The newest min(count, 256) entries, oldest first; voice names are not kept.
    SavedLog save() const;
    // Replaces the entries with a saved log's; a short or malformed log restores what it holds.
    void restore(const SavedLog& saved);

    const std::deque<BacklogEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    std::size_t scroll = 0;
    std::size_t lines_per_page = 12;

private:
    std::deque<BacklogEntry> entries_;
};

}  // namespace corvale
