#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/index_iterator.hpp"
#include "corvale/engine/name_index.hpp"

namespace corvale {

// The speaker names of "spt\charaname", read like a std::vector<std::string>, with the question
// the message window asks of them ("is this line, trimmed, a listed name?") answered through an
// index instead of a walk over the list. The list is shared and never changed once made: a copy
// costs a pointer, and two copies of one list compare equal without a look at their names, so
// the window can note what it drew with every new message at no cost however long the list.
class CharacterNames : public IndexedList<CharacterNames, std::string> {
public:
    CharacterNames() = default;
    CharacterNames(std::initializer_list<std::string> names) : CharacterNames(TokenList(names)) {}
    CharacterNames(const std::vector<std::string>& names) : CharacterNames(TokenList(names)) {}  // NOLINT: reads as a name list
    explicit CharacterNames(TokenList names);

    std::size_t size() const { return list_ ? list_->tokens.size() : 0; }
    std::string operator[](std::size_t i) const { return list_->tokens[i]; }

    // Whether some entry, with white space trimmed (utf8::trim_space), is exactly `name`.
    bool lists_trimmed(std::string_view name) const;

    friend bool operator==(const CharacterNames& a, const CharacterNames& b);
    friend bool operator==(const CharacterNames& a, const std::vector<std::string>& b);

private:
    struct List {
        TokenList tokens;
        NameIndex trimmed;
    };
    std::shared_ptr<const List> list_;
};

}  // namespace corvale
