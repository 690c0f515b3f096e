// The glossary: its term list, categories and order, and the screen.

#include <algorithm>
#include <bit>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"
#include "modes/shown_text.hpp"

namespace corvale {

namespace glossary {

namespace {

// The admitted entries in name order, equal names in list order. An index sort with the entry
// number as the tie-break gives the stable order without the merge buffer a stable sort takes,
// and a list already in order (every name equal, say) is left as read.
template <class TypeOf, class NameOf>
std::vector<std::uint32_t> order_entries(std::size_t count, std::span<const std::int32_t> category, TypeOf type_of,
                                         NameOf name_of) {
    // Counted first: a growing list would hold its old and new storage at once at its largest.
    std::size_t admitted = 0;
    for (std::size_t i = 0; i < count; ++i) admitted += admits(category, type_of(i)) ? 1 : 0;
    std::vector<std::uint32_t> order;
    order.reserve(admitted);
    for (std::size_t i = 0; i < count; ++i) {
        if (admits(category, type_of(i))) order.push_back(static_cast<std::uint32_t>(i));
    }
    std::string scratch_a, scratch_b;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare_names_folded(name_of(a, scratch_a), name_of(b, scratch_b));
        return c != 0 ? c < 0 : a < b;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    return order;
}

// The shown entries' numbers sorted by (folded name, number). A comparison sort looks up both
// names at each of its n log n comparisons, and decodes those with high bytes each time; this
// is an in-place radix sort on the names' bytes instead, which reads each entry's name once a
// level, as deep as the names agree. During a level an entry's word holds the entry number in
// its low 24 bits and the name's byte at that depth in the top 8, so the sort takes no room
// beyond the list of numbers; a group of equal names comes out scrambled by the moves and is put
// back in number order at the end.
class NameSort {
public:
    // Entry numbers below this fit beside a byte of key in one word.
    static constexpr std::size_t kMaxEntries = std::size_t{1} << 24;

    explicit NameSort(const TermList& terms) : terms_(terms) {}

    // Sorts the entry numbers, each below kMaxEntries.
    void sort(std::span<std::uint32_t> order) {
        if (order.size() <= kSmall) {
            compare_sort(order);
            return;
        }
        pending_.push_back({order, 0, 0});
        while (!pending_.empty()) {
            const Group g = pending_.back();
            pending_.pop_back();
            split(g);
        }
    }

private:
    static constexpr std::uint32_t kNumber = kMaxEntries - 1;
    // Groups this small are sorted by comparison: a level's passes would cost more.
    static constexpr std::size_t kSmall = 32;
    // The key byte of bytes 0xFE and 0xFF, which UTF-8 text never holds: their group is sorted
    // by comparison.
    static constexpr unsigned kHighKey = 0xFF;
    // The longest shared start of decoded names skipped at once (a plain name's is read in place).
    static constexpr std::size_t kMaxCopied = 4096;

    // Names read to guess a group's shared start.
    static constexpr std::size_t kSample = 8;

    // What a pass over a group found, its keys at `skipped` bytes past the group's depth.
    struct Pass {
        std::size_t counts[256] = {};
        // Whether every name of a key ends at its byte: those names are equal, and need no
        // further level (which would find them ended in an order the moves have scattered).
        bool last[256];
        bool decoded = false;
        std::size_t skipped = 0;
        // How many bytes from the key's on every name shares with the first.
        std::size_t shared = 0;
    };

    // How many bytes of `name` from `depth` on equal those of `start`, folded.
    static std::size_t shared_length(std::string_view name, std::size_t depth, std::string_view start) {
        const std::size_t n = depth < name.size() ? std::min(name.size() - depth, start.size()) : 0;
        std::size_t j = 0;
        while (j < n && fold(name[depth + j]) == fold(start[j])) ++j;
        return j;
    }

    // Keys every entry of the group by its name's byte `skip` bytes past `depth`; false, with
    // the pass unfinished, when a name does not share those bytes with `first`.
    bool read_keys(std::span<std::uint32_t> group, std::size_t depth, std::string_view first, std::size_t skip,
                   Pass& pass) {
        pass = Pass{};
        std::fill(std::begin(pass.last), std::end(pass.last), true);
        pass.skipped = skip;
        const std::size_t at = depth + skip;
        std::size_t shared = first.size() - skip;
        for (std::uint32_t& word : group) {
            const std::uint32_t entry = word & kNumber;
            const std::string_view name = terms_.name(entry, scratch_a_);
            pass.decoded = pass.decoded || name.data() == scratch_a_.data();
            const std::size_t common = shared_length(name, depth, first.substr(0, skip + shared));
            if (common < skip) return false;
            shared = common - skip;
            unsigned key = 0;
            if (at < name.size()) {
                const unsigned byte = fold(name[at]);
                key = byte >= 0xFE ? kHighKey : byte + 1;
                pass.last[key] = pass.last[key] && name.size() == at + 1;
            }
            word = key << 24 | entry;
            ++pass.counts[key];
        }
        pass.shared = shared;
        return true;
    }

    // Entries whose names agree on their first `depth` bytes, after `levels` passes.
    struct Group {
        std::span<std::uint32_t> entries;
        std::size_t depth = 0;
        std::size_t levels = 0;
    };

    // Sorts a group by the names' byte at its depth, and passes each part on: the names that end
    // there are equal, and go in number order.
    void split(const Group& g) {
        const std::span<std::uint32_t> group = g.entries;
        // The first name from the group's depth on: every name is compared with it, and the start
        // they all share is skipped in one level.
        bool decoded = false;
        std::string_view first = terms_.name(group[0] & kNumber, scratch_a_);
        first = first.substr(std::min(first.size(), g.depth));
        if (first.data() >= scratch_a_.data() && first.data() <= scratch_a_.data() + scratch_a_.size()) {
            decoded = true;
            first = start_.assign(first.substr(0, std::min(first.size(), kMaxCopied)));
        }
        // A start that a few names share is taken for the whole group's (a level for each of its
        // bytes would read every name again); a name that parts from it sooner sends the pass
        // back to the group's own depth.
        std::size_t guess = first.size();
        for (std::size_t i = 1; i < kSample && i < group.size() && guess > 0; ++i) {
            const std::string_view name = terms_.name(group[i] & kNumber, scratch_a_);
            guess = std::min(guess, shared_length(name, g.depth, first.substr(0, guess)));
        }
        Pass pass;
        if (!read_keys(group, g.depth, first, guess, pass)) read_keys(group, g.depth, first, 0, pass);
        decoded = decoded || pass.decoded;
        const std::size_t depth = g.depth + pass.skipped;
        const std::size_t shared = pass.shared;
        const std::size_t (&counts)[256] = pass.counts;
        const bool (&last)[256] = pass.last;
        // A level decodes each name whole to read a byte of it: past as many levels as a
        // comparison sort makes comparisons an entry, the comparison sort costs less.
        if (decoded && g.levels > 2 * static_cast<std::size_t>(std::bit_width(group.size()))) {
            compare_sort(group);
            return;
        }
        if (shared > 1) {
            pending_.push_back({group, depth + shared, g.levels + 1});
            return;
        }
        std::size_t ends[256];
        std::size_t next[256];
        std::size_t at = 0;
        for (unsigned k = 0; k < 256; ++k) {
            next[k] = at;
            at += counts[k];
            ends[k] = at;
        }
        for (unsigned k = 0; k < 256; ++k) {
            while (next[k] < ends[k]) {
                std::uint32_t word = group[next[k]];
                for (unsigned key = word >> 24; key != k; key = word >> 24) std::swap(word, group[next[key]++]);
                group[next[k]++] = word;
            }
        }
        std::size_t from = 0;
        for (unsigned k = 0; k < 256; ++k) {
            const std::span<std::uint32_t> part = group.subspan(from, counts[k]);
            from += counts[k];
            if (part.empty()) continue;
            if (k == 0 || (last[k] && k != kHighKey)) {
                for (std::uint32_t& word : part) word &= kNumber;
                order_by_number(part);
            } else if (k == kHighKey || part.size() <= kSmall) {
                compare_sort(part);
            } else {
                pending_.push_back({part, depth + 1, g.levels + 1});
            }
        }
    }

    static unsigned fold(char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + 32u : u;
    }

    void compare_sort(std::span<std::uint32_t> group) {
        for (std::uint32_t& word : group) word &= kNumber;
        std::sort(group.begin(), group.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = compare_names_folded(terms_.name(a, scratch_a_), terms_.name(b, scratch_b_));
            return c != 0 ? c < 0 : a < b;
        });
    }

    // Entries of equal names back in number order: through a bit a
    // number when the numbers lie close together, else by comparison.
    void order_by_number(std::span<std::uint32_t> group) {
        const auto [low, high] = std::minmax_element(group.begin(), group.end());
        const std::size_t span = std::size_t{*high} - *low + 1;
        if (group.size() <= kSmall || span / 64 > group.size()) {
            std::sort(group.begin(), group.end());
            return;
        }
        const std::uint32_t base = *low;
        std::vector<std::uint64_t> bits((span + 63) / 64, 0);
        for (std::uint32_t number : group) bits[(number - base) / 64] |= std::uint64_t{1} << ((number - base) % 64);
        std::size_t out = 0;
        for (std::size_t w = 0; w < bits.size(); ++w) {
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
                group[out++] = static_cast<std::uint32_t>(base + w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
            }
        }
    }

    const TermList& terms_;
    std::vector<Group> pending_;
    std::string scratch_a_, scratch_b_;
    std::string start_;
};

}  // namespace

std::int32_t TermList::type(std::size_t i) const {
    std::string scratch;
    return decimal_or_zero(tokens_.text(4 * i + 1, scratch));
}

TermEntry TermList::entry(std::size_t i) const {
    TermEntry term;
    term.name = tokens_[4 * i];
    term.type = decimal_or_zero(tokens_[4 * i + 1]);
    term.second = decimal_or_zero(tokens_[4 * i + 2]);
    term.text_name = tokens_[4 * i + 3];
    term.position = i;
    return term;
}

bool admits(std::span<const std::int32_t> category, std::int32_t type) {
    bool all_zero = true;
    for (std::int32_t number : category) {
        if (number == 0) continue;
        all_zero = false;
        if (number == type) return true;
    }
    return all_zero;
}

std::vector<std::uint32_t> visible_order(const TermList& terms, std::span<const std::int32_t> category) {
    const auto name_of = [&](std::size_t i, std::string& scratch) { return terms.name(i, scratch); };
    if (terms.size() > NameSort::kMaxEntries) {
        return order_entries(terms.size(), category, [&](std::size_t i) { return terms.type(i); }, name_of);
    }
    // A category of zeros admits every type, so no type is read; otherwise each is read once,
    // into a bit an entry, and the list of numbers is made at its size.
    const bool every = std::all_of(category.begin(), category.end(), [](std::int32_t n) { return n == 0; });
    std::vector<bool> admitted;
    std::size_t count = terms.size();
    if (!every) {
        admitted.resize(terms.size());
        count = 0;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            admitted[i] = admits(category, terms.type(i));
            count += admitted[i] ? 1 : 0;
        }
    }
    std::vector<std::uint32_t> order;
    order.reserve(count);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (every || admitted[i]) order.push_back(static_cast<std::uint32_t>(i));
    }
    std::vector<bool>().swap(admitted);
    std::string scratch_a, scratch_b;
    const bool in_order = std::is_sorted(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare_names_folded(name_of(a, scratch_a), name_of(b, scratch_b));
        return c != 0 ? c < 0 : a < b;
    });
    if (!in_order) NameSort(terms).sort(order);
    return order;
}

}  // namespace glossary

namespace {

constexpr std::int32_t kRowX = 48, kRowY = 112, kRowStep = 38, kRowWidth = 300, kRowHeight = 34;
constexpr gallery_modes::ListRows kRows{kRowX, kRowY, kRowStep, kRowWidth, kRowHeight};

}  // namespace

PrintTermMode::PrintTermMode() : TabbedListScreen(ModeId{39, 0}, "printterm_bg") {}

void PrintTermMode::enter(ModeContext& ctx) {
    using namespace gallery_modes;
    if (const KeyValueList* settings = read_list_settings(ctx, "PrintTerm", "printterm_bg", "termPerPage")) {
        const KeyValueList& s = *settings;
        new_marks_ = s.get_int("createNewMark", 1) != 0;
        const std::int32_t count = settings_count(s.get_int("termTypeNumber", 1), gallery_limits::kMaxTabs);
        categories_.clear();
        for (std::int32_t c = 1; c <= count; ++c) {
            const std::string n = std::to_string(c);
            const std::int32_t numbers =
                settings_count(s.get_int("termTypeDataNumber" + n, 1), gallery_limits::kMaxCount);
            std::vector<std::int32_t> category;
            for (std::int32_t k = 1; k <= numbers; ++k) {
                category.push_back(s.get_int("termTypeData" + n + "_" + std::to_string(k), count > 1 ? c : 0));
            }
            categories_.push_back(std::move(category));
        }
        tabs_ = RadioGroup(tab_rects(categories_.size()), 0);
    }
    if (auto tokens = load_text_list(ctx.vfs, "spt\\termList")) terms_ = glossary::TermList(std::move(*tokens));
    background_ = load_picture(ctx.vfs, background_name_);
    category_ = 0;
    close_term();
    sort_terms();
    base_.begin_fade_in();
}

void PrintTermMode::sort_terms() {
    static const std::vector<std::int32_t> kAll{0};
    const std::vector<std::int32_t>& category = category_ < categories_.size() ? categories_[category_] : kAll;
    visible_ = glossary::visible_order(terms_, category);
    page_ = 0;
    paginate(visible_.size(), static_cast<std::size_t>(per_page_));
}

bool PrintTermMode::load_term_text(std::size_t visible_index, ModeContext& ctx) {
    if (visible_index >= visible_.size()) return false;
    const TermEntry term = terms_.entry(visible_[visible_index]);
    std::vector<std::int32_t>& flags = ctx.system_data.terms;
    if (term.position >= flags.size() || (flags[term.position] & 1) == 0) return false;
    open_ = term.position;
    flags[term.position] |= 2;
    lines_ = TokenList();
    if (auto tokens = gallery_modes::load_text_list(ctx.vfs, "yub\\term\\" + term.text_name)) lines_ = std::move(*tokens);
    return true;
}

StepResult PrintTermMode::step(ModeContext& ctx) {
    using namespace gallery_modes;
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (auto [changed, index] = tabs_.update(in); changed) {
        category_ = index;
        close_term();
        sort_terms();
        return stay(true, kDecideSound);
    }
    if (nav_.back.update(in).state == 3) {
        if (open_) {
            close_term();
            return stay(true, kCancelSound);
        }
        return with_sound(base_.end_screen(), kCancelSound);
    }
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        close_term();
        return stay(true, kPageSound);
    }
    const auto per = static_cast<std::size_t>(per_page_);
    hovered_ = pointed_row(kRows, in, page_, per, visible_.size());
    if (hovered_ && left_press(in)) {
        return load_term_text(std::size_t{page_} * per + *hovered_, ctx) ? stay(true, kDecideSound)
                                                                         : stay(false, kCancelSound);
    }
    return stay(false);
}

void PrintTermMode::draw(ModeContext& ctx) {
    using namespace gallery_modes;
    Framebuffer& fb = ctx.framebuffer;
    draw_head(fb, ctx.text, 0x141822u, "TERM GLOSSARY", Rgb{210, 240, 255}, "CAT ");
    const std::vector<std::int32_t>& flags = ctx.system_data.terms;
    auto term_flags = [&](std::uint64_t position) -> std::int32_t {
        return position < flags.size() ? flags[position] : 0;
    };
    const auto per = static_cast<std::size_t>(per_page_);
    for (std::size_t i = 0; i < per && std::size_t{page_} * per + i < visible_.size(); ++i) {
        const TermEntry term = terms_.entry(visible_[std::size_t{page_} * per + i]);
        const std::int32_t y = kRowY + static_cast<std::int32_t>(i) * kRowStep;
        const std::int32_t f = term_flags(term.position);
        const bool introduced = (f & 1) != 0;
        if (open_ == term.position) {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 90, 140, 196, 86);
        } else if (hovered_ == i && introduced) {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 64, 96, 138, 86);
        } else {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 34, 42, 58, 86);
        }
        if (introduced) {
            const bool fresh = new_marks_ && (f & 2) == 0;
            draw_label(fb, ctx.text, kRowX + 10, y + 8, fresh ? "[NEW] " + term.name : term.name, 16, Rgb{255, 255, 255});
        } else {
            draw_label(fb, ctx.text, kRowX + 10, y + 8, "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F", 16, Rgb{130, 130, 145});
        }
    }
    geo::blend_rect(fb, 376, 112, 384, 380, 26, 32, 48, 88);
    if (open_) {
        if (*open_ < terms_.size()) draw_label(fb, ctx.text, 392, 128, terms_.entry(*open_).name, 20, Rgb{255, 232, 140});
        for (std::size_t k = 0; k < lines_.size(); ++k) {
            const std::int64_t y = 166 + 26 * static_cast<std::int64_t>(k);
            if (y > fb.height) break;
            std::string scratch;
            const std::string_view shown =
                modes::shown_start(lines_.raw(k), lines_.plain(k), lines_.verdict(), modes::kShownValueBytes, scratch);
            draw_label(fb, ctx.text, 392, static_cast<std::int32_t>(y), shown, 16, Rgb{235, 240, 250});
        }
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
