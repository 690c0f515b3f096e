/*
 * Keeps a list of character names behind a shared pointer and answers whether a name is in it once
 * the entries' outer spaces are removed. The constructor builds an index over the trimmed texts;
 * lookups and comparisons then read the same stored list.
 */
#include "corvale/engine/character_names.hpp"

#include "corvale/core/utf8.hpp"

namespace corvale {

namespace {

auto trimmed_text(const TokenList& tokens) {
    // Trimming can make a long text short, so no entry is deferred.
    return [&tokens](std::size_t i, std::string& scratch, std::size_t*) {
        return utf8::trim_space(tokens.text(i, scratch));
    };
}

}  // namespace

CharacterNames::CharacterNames(TokenList names) {
    auto list = std::make_shared<List>();
    list->tokens = std::move(names);
    list->trimmed.build(list->tokens.size(), trimmed_text(list->tokens), NameIndex::Match::Exact,
                        NameIndex::Keep::First);
    list_ = std::move(list);
}

// The argument is matched as given: only the list's entries are trimmed, so a name passed with
// outer spaces is not found.
bool CharacterNames::lists_trimmed(std::string_view name) const {
    if (!list_) return false;
    return list_->trimmed.find(name, trimmed_text(list_->tokens)).has_value();
}

bool operator==(const CharacterNames& a, const CharacterNames& b) {
    if (a.list_ == b.list_) return true;
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return a.list_->tokens == b.list_->tokens;
}

bool operator==(const CharacterNames& a, const std::vector<std::string>& b) {
    if (a.empty()) return b.empty();
    return a.list_->tokens == b;
}

}  // namespace corvale
