/*
 * Holds the strings and names that replace placeholders in text, encoded as Shift_JIS and cut to a
 * byte limit when set. The constructor fills each entry with its own numbered placeholder. Every
 * setter then takes a fresh revision from one counter shared by all objects, which lets a cached
 * layout tell that the strings it was made with have changed.
 */
#include <algorithm>
#include <atomic>
#include <string>

#include "corvale/core/encoding.hpp"
#include "corvale/text/markup.hpp"

namespace corvale {
namespace {

// "００".."９９": the placeholders number their entries in full-width digits.
std::string fullwidth_index(std::size_t index) {
    std::string text;
    // Two digits, tens first: 7 gives 0 and 7, and anything above 99 keeps its last two.
    for (std::size_t digit : {index / 10 % 10, index % 10}) {
        // U+FF10 + digit, written out as UTF-8 (EF BC 90..99).
        text += "\xEF\xBC";
        text.push_back(static_cast<char>(0x90 + digit));
    }
    return text;
}

Bytes encode_cut(std::string_view utf8, std::size_t limit) {
    Bytes bytes = encoding::encode_sjis(utf8);
    // The limit counts encoded bytes, not characters, so the cut has to follow the encoding.
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

}  // namespace

std::uint64_t ReplaceStrings::next_revision() {
    static std::atomic<std::uint64_t> revisions{0};
    // The counter's old value plus one, so the first revision is 1. Relaxed order is enough: only
    // distinct numbers matter.
    return revisions.fetch_add(1, std::memory_order_relaxed) + 1;
}

ReplaceStrings::ReplaceStrings() {
    user_strings_.reserve(kUserStringCount);
    for (std::size_t i = 0; i < kUserStringCount; ++i)
        user_strings_.push_back(encoding::encode_sjis("置き換え文字列" + fullwidth_index(i)));
    system_strings_.reserve(kSystemStringCount);
    for (std::size_t i = 0; i < kSystemStringCount; ++i)
        system_strings_.push_back(encoding::encode_sjis("システム置き換え文字列" + fullwidth_index(i)));
    family_name_ = encoding::encode_sjis("《◆姓》");
    given_name_ = encoding::encode_sjis("《◆名》");
    third_name_ = encoding::encode_sjis("花の名前");
}

void ReplaceStrings::set_user_string(std::size_t index, std::string_view utf8) {
    // An index past the end changes no string, but the revision still moves on.
    if (index < user_strings_.size()) user_strings_[index] = encode_cut(utf8, kStringBytes);
    revision_ = next_revision();
}

void ReplaceStrings::set_system_string(std::size_t index, std::string_view utf8) {
    if (index < system_strings_.size()) system_strings_[index] = encode_cut(utf8, kStringBytes);
    revision_ = next_revision();
}

void ReplaceStrings::set_family_name(std::string_view utf8) {
    family_name_ = encode_cut(utf8, kNameBytes);
    revision_ = next_revision();
}

void ReplaceStrings::set_given_name(std::string_view utf8) {
    given_name_ = encode_cut(utf8, kNameBytes);
    revision_ = next_revision();
}

}  // namespace corvale
