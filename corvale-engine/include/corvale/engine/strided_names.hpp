#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/index_iterator.hpp"

namespace corvale {

// Names read like a std::vector<std::string> that take every `stride`-th token of a list, from
// its first: a list of (name, extra) pairs keeps its tokens as they were read instead of a copy
// of each name.
class StridedNames : public IndexedList<StridedNames, std::string> {
public:
    StridedNames() = default;
    StridedNames(std::initializer_list<std::string> names) : tokens_(names) {}
    StridedNames(const std::vector<std::string>& names) : tokens_(names) {}  // NOLINT: reads as a name list
    StridedNames(TokenList tokens, std::size_t stride) : tokens_(std::move(tokens)), stride_(stride == 0 ? 1 : stride) {}

    std::size_t size() const { return (tokens_.size() + stride_ - 1) / stride_; }
    std::string operator[](std::size_t i) const { return tokens_[i * stride_]; }
    // Name i's text without a copy where it needs no decoding (see TokenList::text), and its
    // bytes as stored.
    std::string_view text(std::size_t i, std::string& scratch) const { return tokens_.text(i * stride_, scratch); }
    std::string_view raw(std::size_t i) const { return tokens_.raw(i * stride_); }

    friend bool operator==(const StridedNames& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        std::string scratch;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (a.tokens_.text(i * a.stride_, scratch) != b[i]) return false;
        }
        return true;
    }

private:
    TokenList tokens_;
    std::size_t stride_ = 1;
};

}  // namespace corvale
