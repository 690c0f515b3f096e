// Settings and list files: the tokenizer in both forms, key/value pairs and the integer getter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/archive/namelist.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void exercise(corvale::ByteView bytes, bool inverted) {
    using corvale::KeyValueList;
    using corvale::NameList;
    const NameList names = NameList::parse(bytes, inverted);
    const KeyValueList list = KeyValueList::parse(bytes, inverted);
    check(list.pairs.size() == names.tokens.size() / 2);

    for (const std::string& key : {std::string("frameTime"), std::string("layerExpand"), std::string()}) {
        (void)list.get_int(key, -7);
    }
    if (!list.pairs.empty()) {
        // The getter answers from the first matching pair only.
        const auto& [key, value] = list.pairs.front();
        const auto parsed = corvale::namelist::parse_int(value);
        check(list.get_int(key, -7) == parsed.value_or(-7));
        const std::string* found = list.find(key);
        check(found != nullptr && *found == value && list.find(key) == found);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    exercise(bytes, false);
    exercise(bytes, true);
    return 0;
}
