/*
 * Checks that huge-page advice covers just the whole huge pages inside a buffer, and that the
 * kernel has recorded it. The first test is pure arithmetic: a table of address ranges goes
 * through inner_range and is compared with bounds worked out by hand. The second grows real
 * containers, finds their inner range with the same function and looks up the flags of the mapping
 * there in /proc/self/smaps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvale/core/large_pages.hpp"

namespace corvale {
namespace {

using large_pages::kHugePage;

TEST(LargePages, InnerRangeHoldsOnlyWholeHugePages) {
    constexpr std::uintptr_t M = kHugePage;
    struct Case {
        const char* what;
        std::uintptr_t address;
        std::size_t bytes;
        std::uintptr_t begin;  // expected; begin == end: nothing to advise
        std::uintptr_t end;
    };
    const Case cases[] = {
        {"empty", 10 * M, 0, 0, 0},
        {"under a page, aligned", 10 * M, M - 1, 0, 0},
        {"a page's size, unaligned", 10 * M + 16, M, 0, 0},
        {"just under two pages, unaligned: no whole page", 10 * M + 16, 2 * M - 32, 0, 0},
        {"exactly one page", 10 * M, M, 10 * M, 11 * M},
        {"exactly three pages", 10 * M, 3 * M, 10 * M, 13 * M},
        {"unaligned start", 10 * M + 16, 3 * M, 11 * M, 13 * M},
        {"unaligned end", 10 * M, 3 * M - 16, 10 * M, 12 * M},
        {"both unaligned", 10 * M + 4096, 4 * M, 11 * M, 14 * M},
        {"start one byte past a boundary", 10 * M + 1, 3 * M, 11 * M, 13 * M},
        {"end one byte past a boundary", 10 * M, 2 * M + 1, 10 * M, 12 * M},
        {"past the top of the address space", UINTPTR_MAX - M, 4 * M, 0, 0},
    };
    for (const Case& c : cases) {
        const large_pages::Inner inner = large_pages::inner_range(c.address, c.bytes);
        // An empty result may sit at any address, so only its size is compared. In the case just
        // under two pages, the start 10M + 16 rounds up to 11M and the end 12M - 16 rounds down to
        // 11M, which leaves nothing.
        if (c.begin == c.end) {
            EXPECT_EQ(inner.size(), 0u) << c.what;
            continue;
        }
        EXPECT_EQ(inner.begin, c.begin) << c.what;
        EXPECT_EQ(inner.end, c.end) << c.what;
        EXPECT_EQ(inner.begin % kHugePage, 0u) << c.what;
        EXPECT_EQ(inner.end % kHugePage, 0u) << c.what;
    }
}

// The kernel's flags of the mapping that holds `address` ("hg": advised for huge pages), or
// empty when the process's map cannot be read.
std::string mapping_flags(std::uintptr_t address) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long long from = 0;
        unsigned long long to = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping's header line has its first space before its first colon, while a field line
        // such as "Size: 4 kB" has the colon first.
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= address && address < to;
            continue;
        }
        // The text after the 8-character prefix starts with a space and the added one closes the
        // last flag, so a search for " hg " matches a whole flag wherever it stands.
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
    }
    return {};
}

bool huge_pages_on_advice() {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(enabled, setting);
    // The kernel puts the active choice in brackets, as in "always [madvise] never". An unreadable
    // file leaves the string empty, which gives false.
    return setting.find("[madvise]") != std::string::npos || setting.find("[always]") != std::string::npos;
}

// Advice that never reaches the kernel (a missing header turns the call into nothing) leaves
// every large buffer on 4 KiB pages with no error to show for it.
TEST(LargePages, ContainerRoomIsAdvisedBeforeItIsFilled) {
#if !defined(__linux__)
    GTEST_SKIP() << "huge pages are a Linux feature";
#else
    if (!huge_pages_on_advice()) GTEST_SKIP() << "this kernel has no transparent huge pages";
    std::vector<std::uint8_t> buffer{1, 2, 3};
    // Room for four huge pages holds at least three whole ones at any address.
    large_pages::resize(buffer, 4 * kHugePage);
    ASSERT_EQ(buffer.size(), 4 * kHugePage);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer.back(), 0);
    const auto inner = large_pages::inner_range(reinterpret_cast<std::uintptr_t>(buffer.data()), buffer.size());
    ASSERT_GT(inner.size(), 0u);
    // Looked up at the inner start and not at data(), because advice splits a mapping and the
    // bytes before the first boundary may lie in a part without the flag.
    const std::string flags = mapping_flags(inner.begin);
    if (flags.empty()) GTEST_SKIP() << "no /proc/self/smaps";
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;

    std::string text = "kept";
    large_pages::assign(text, 5 * kHugePage, 'x');
    EXPECT_EQ(text.size(), 5 * kHugePage);
    EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
    const auto text_inner = large_pages::inner_range(reinterpret_cast<std::uintptr_t>(text.data()), text.size());
    // No skip here: the flags were readable above, so an empty string is a failure.
    EXPECT_NE(mapping_flags(text_inner.begin).find(" hg "), std::string::npos);
#endif
}

}  // namespace
}  // namespace corvale
