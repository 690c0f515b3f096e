// The glossary: its term list, categories and order, and the screen.

#include <algorithm>

#include "corvale/engine/modes/gallery_records.hpp"

namespace corvale {

namespace glossary {

std::vector<TermEntry> parse_terms(const std::vector<std::string>& tokens) {
    std::vector<TermEntry> terms;
    terms.reserve(tokens.size() / 4);
    for (std::size_t i = 0; i + 4 <= tokens.size(); i += 4) {
        TermEntry term;
        term.name = tokens[i];
        term.type = decimal_or_zero(tokens[i + 1]);
        term.second = decimal_or_zero(tokens[i + 2]);
        term.text_name = tokens[i + 3];
        term.position = terms.size();
        terms.push_back(std::move(term));
    }
    return terms;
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

std::vector<TermEntry> visible_terms(const std::vector<TermEntry>& terms, std::span<const std::int32_t> category) {
    std::vector<TermEntry> visible;
    for (const TermEntry& term : terms) {
        if (admits(category, term.type)) visible.push_back(term);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const TermEntry& a, const TermEntry& b) {
        return compare_names_folded(a.name, b.name) < 0;
    });
    return visible;
}

}  // namespace glossary

}  // namespace corvale
