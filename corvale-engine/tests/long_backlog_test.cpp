// A message may be as long as a script and all line breaks: the backlog makes only the lines it
// keeps, with the same entries as adding every line would leave, and its save takes only what a
// slot's field holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/engine/backlog.hpp"
#include "corvale/save/chunk.hpp"

namespace corvale {
namespace {

// Every line added, the oldest dropped past the limit: what the backlog must end with.
std::deque<BacklogEntry> every_line(std::deque<BacklogEntry> entries, std::string_view text, bool continued,
                                    const std::array<std::string, 4>& voices) {
    // Continued text belongs to the message before it, so that message's last line no longer ends
    // it. The entries are a copy, so the caller's log stays as it was.
    if (continued && !entries.empty()) entries.back().end_of_message = false;
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A text with n breaks gives n + 1 lines, so one that ends in a break adds an empty last line.
    for (;;) {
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
        // Only the first line carries the voices. When a long message pushes that line out, its
        // voices go with it.
        if (i == 0) entry.voice_names = voices;
        entry.end_of_message = i + 1 == lines.size();
        // The colour is fixed here, so the test has to pass this same value to the log.
        entry.colour = 0x123456;
        if (entries.size() >= Backlog::kLimit) entries.pop_front();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The ending goes between lines and not after the last, so n is the exact number of lines.
std::string numbered_lines(std::size_t n, std::string_view ending) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ending;
        text += "line " + std::to_string(i);
    }
    return text;
}

TEST(LongBacklog, KeepsTheSameLinesAsAddingEveryOne) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t before;  // entries already there
        bool continued;
    };
    // In the last case 255 entries meet 3 new lines: with a limit of 256 the two oldest go, and
    // the continued entry stays with its end mark cleared. With 1000 continued lines that entry is
    // dropped too.
    const Case cases[] = {
        {"one line", "only", 3, false},
        {"the limit exactly", numbered_lines(256, "\n"), 10, false},
        {"one past the limit", numbered_lines(257, "\n"), 10, false},
        {"many lines", numbered_lines(5000, "\r\n"), 200, false},
        {"many lines continued", numbered_lines(1000, "\n"), 5, true},
        {"ends in a line break", numbered_lines(300, "\n") + "\n", 0, false},
        {"only line breaks", std::string(100000, '\n'), 20, false},
        {"some lines continued", "a\nb\r\r\nc", 255, true},
    };
    const std::array<std::string, 4> voices{"v0", "", "v2", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Backlog log;
        for (std::size_t i = 0; i < c.before; ++i) log.add_message("old " + std::to_string(i), 0xFFFFFF, {});
        // Worked out before the log changes, because it starts from the entries the log holds now.
        const std::deque<BacklogEntry> expected = every_line(log.entries(), c.text, c.continued, voices);
        if (c.continued) {
            log.add_continued(c.text, 0x123456, voices);
        } else {
            log.add_message(c.text, 0x123456, voices);
        }
        // The sizes must agree before both lists are read by index.
        ASSERT_EQ(log.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const BacklogEntry& got = log.entries()[i];
            EXPECT_EQ(got.text, expected[i].text) << i;
            EXPECT_EQ(got.voice_names, expected[i].voice_names) << i;
            EXPECT_EQ(got.end_of_message, expected[i].end_of_message) << i;
            EXPECT_EQ(got.colour, expected[i].colour) << i;
        }
    }
}

TEST(LongBacklog, SavesWhatTheSlotFieldHolds) {
    const std::string long_line = std::string(5000, 'a') + "\xE3\x81\x82";
    // The third text has 5003 bytes, more than the 4096 allowed below. The last repeats a lead
    // byte with nothing to follow it, so it is not valid UTF-8 and must still write the same
    // bytes.
    const std::string cases[] = {"short", std::string(1023, 'b'), long_line, std::string(3000, '\xE3')};
    for (const std::string& text : cases) {
        Backlog log;
        log.add_message(text, 0xFFFFFF, {});
        const SavedLog saved = log.save();
        // A UTF-8 character takes at most 4 bytes, so 4096 bytes are enough for 1024 characters of
        // any kind.
        EXPECT_LE(saved.texts[0].size(), 1024u * 4);
        // Written, it is what the whole line writes.
        Bytes whole, part;
        chunk::write_fixed_string(whole, text, 1024);
        chunk::write_fixed_string(part, saved.texts[0], 1024);
        EXPECT_EQ(part, whole) << text.substr(0, 16);
    }
}

}  // namespace
}  // namespace corvale
