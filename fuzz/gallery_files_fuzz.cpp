// The voice gallery's "spt\voiceflag.tbl", the glossary's "spt\termList" and the results file
// "result.sav": any bytes give a table whose lookups and groups stay inside it, voice lines and
// glossary entries that the screens' compact lists decide and order as the plain readings kept
// here do (an entry a line or term, every string copied), and a results table of its fixed length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/save/progression.hpp"

namespace {

// Trapping ends the process at the first broken check, so the fuzzer keeps the input that caused
// it, and unlike assert it stays active when NDEBUG is defined.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

namespace reference {

using namespace corvale;

// Flag numbers the character voice flags can hold (16,384 words of 32 bits).
constexpr std::uint32_t kMaxFlagBit = 524287;

// One voice line of one character, its condition read once and its heard flag decided later.
struct CharaVoiceEntry {
    // Which rule decides the line: FlagGroup when the condition starts with a digit, Variable when
    // it is a name the variables know, MissingVariable for anything else, the empty text included.
    enum class VoiceCondition : std::uint8_t { MissingVariable, Variable, FlagGroup };
    VoiceCondition condition = VoiceCondition::MissingVariable;
    std::string condition_text;
    std::uint32_t variable = 0;
    std::int32_t number = 0;
    bool found = false;
    // Record indexes of the voice's group, both ends included. They mean something only while
    // found is set; otherwise their zeros would look like record 0.
    std::size_t first = 0;
    std::size_t last = 0;
    std::string voice;
    std::string text;
    bool heard = false;
};

// Reads tokens in threes: condition, voice name, text. One or two tokens left at the end are
// dropped, so 8 tokens give two lines. Nothing is decided here about being heard; evaluate does
// that from the fields filled in.
std::vector<CharaVoiceEntry> parse_lines(const TokenList& tokens, const VoiceFlagTable& table, const Vars& vars) {
    std::vector<CharaVoiceEntry> lines;
    lines.reserve(tokens.size() / 3);
    for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
        CharaVoiceEntry line;
        line.condition_text = tokens[i];
        line.voice = tokens[i + 1];
        line.text = tokens[i + 2];
        const std::string& condition = line.condition_text;
        // The empty test must come first, since front() on an empty string is undefined. A
        // condition with a leading digit is never looked up as a variable name.
        if (!condition.empty() && condition.front() >= '0' && condition.front() <= '9') {
            line.condition = CharaVoiceEntry::VoiceCondition::FlagGroup;
            line.number = decimal_or_zero(condition);
            if (auto found = table.find(line.voice)) {
                const std::size_t at = *found;
                // The position counts back from the record to the start of its group: record 7 at
                // position 2 gives first = 5. A negative position counts as 0, and one larger than
                // the index gives 0, because the unsigned subtraction would wrap.
                const std::int16_t p = table.group_position(at);
                const std::size_t back = p > 0 ? static_cast<std::size_t>(p) : 0;
                line.found = true;
                line.first = at >= back ? at - back : 0;
                line.last = table.group_last(at);
            }
        } else if (auto number = vars.number_by_name(condition)) {
            line.condition = CharaVoiceEntry::VoiceCondition::Variable;
            line.variable = *number;
        } else {
            line.condition = CharaVoiceEntry::VoiceCondition::MissingVariable;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Bit 37 is bit 5 of word 1. A number past the limit or past the words given reads as not set
// instead of reading outside the span.
bool flag_set(std::span<const std::int32_t> words, std::uint32_t bit) {
    if (bit > kMaxFlagBit || bit / 32 >= words.size()) return false;
    return (static_cast<std::uint32_t>(words[bit / 32]) >> (bit % 32)) & 1u;
}

// Each line's group searched flag by flag.
void evaluate(std::vector<CharaVoiceEntry>& lines, const VoiceFlagTable& table,
              std::span<const std::int32_t> voice_flags, const Vars& vars) {
    const std::size_t records = table.size();
    for (CharaVoiceEntry& line : lines) {
        switch (line.condition) {
            case CharaVoiceEntry::VoiceCondition::MissingVariable:
                line.heard = false;
                break;
            case CharaVoiceEntry::VoiceCondition::Variable:
                line.heard = vars.get(line.variable) != 0;
                break;
            case CharaVoiceEntry::VoiceCondition::FlagGroup:
                // Number 0 makes the line heard with no flag needed. For other numbers one set
                // flag anywhere in the group is enough, and a voice the table does not hold stays
                // unheard.
                line.heard = line.number == 0;
                if (!line.heard && line.found) {
                    for (std::size_t k = line.first; k <= line.last && k < records; ++k) {
                        if (flag_set(voice_flags, table.flag_bit(k))) line.heard = true;
                    }
                }
                break;
        }
    }
}

// Reads tokens in fours and drops an incomplete last entry. The position is the entry's place in
// the list, 0 for the first four tokens, and it stays with the term through sorting and filtering.
std::vector<TermEntry> parse_terms(const TokenList& tokens) {
    std::vector<TermEntry> terms;
    for (std::size_t i = 0; i + 4 <= tokens.size(); i += 4) {
        TermEntry term;
        term.name = tokens[i];
        term.type = decimal_or_zero(tokens[i + 1]);
        term.second = decimal_or_zero(tokens[i + 2]);
        term.text_name = tokens[i + 3];
        term.position = i / 4;
        terms.push_back(std::move(term));
    }
    return terms;
}

// A category of zeros admits every term, else only the types of its non-zero numbers.
std::vector<TermEntry> visible_terms(const std::vector<TermEntry>& terms, std::span<const std::int32_t> category) {
    // Zeros are skipped, not matched: {0, 5} admits only type 5, so a term of type 0 is left out,
    // while {0} leaves no types and admits every term.
    std::vector<std::int32_t> types;
    for (std::int32_t n : category) {
        if (n != 0) types.push_back(n);
    }
    std::vector<TermEntry> visible;
    for (const TermEntry& term : terms) {
        if (types.empty() || std::find(types.begin(), types.end(), term.type) != types.end()) visible.push_back(term);
    }
    // Stability matters: names that compare equal keep their list order, so there is exactly one
    // right order to hold the compact list against, item by item.
    std::stable_sort(visible.begin(), visible.end(), [](const TermEntry& a, const TermEntry& b) {
        return compare_names_folded(a.name, b.name) < 0;
    });
    return visible;
}

}  // namespace reference

bool same_term(const corvale::TermEntry& a, const corvale::TermEntry& b) {
    return a.name == b.name && a.text_name == b.text_name && a.position == b.position && a.type == b.type &&
           a.second == b.second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvale;
    const ByteView bytes(data, size);

    const VoiceFlagTable table = VoiceFlagTable::parse(bytes);
    // Fewer than 32 bytes must give an empty table, and the test also keeps size - 32 from
    // wrapping. Beyond that, 16 bytes are needed for each record: 80 bytes allow at most 3.
    check(size < 32 ? table.empty() : table.size() <= (size - 32) / 16);
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < table.size() && i < 64; ++i) {
        // Names can repeat in arbitrary bytes, so the lookup may land on another record than i;
        // only the names have to compare equal.
        const auto found = table.find(table.records()[i].name);
        check(found.has_value() && *found < table.size());
        check(compare_names_folded(table.records()[*found].name, table.records()[i].name) == 0);
        check(table.group_last(i) >= i && table.group_last(i) < table.size());
        // The conditions run "0", "1", "2" in turn, so every line takes the flag group rule: one
        // in three is heard outright and the others depend on the flags.
        tokens.insert(tokens.end(), {std::to_string(i % 3), table.records()[i].name, "line"});
    }
    Vars vars(1024);
    std::vector<reference::CharaVoiceEntry> lines = reference::parse_lines(tokens, table, vars);
    // Even-numbered flags are set and odd ones clear, so both answers can occur. The 16,384 words
    // reach exactly to flag 524287.
    std::vector<std::int32_t> flags(16384, 0x55555555);
    reference::evaluate(lines, table, flags, vars);
    for (const reference::CharaVoiceEntry& line : lines) {
        if (line.found) check(line.first <= line.last && line.last < table.size());
    }
    const CharaVoiceLines compact = voice_gallery::read_lines(TokenList(tokens), table, flags, vars);
    // The sizes must agree before the loop, which indexes the plain lines by the compact count.
    check(compact.size() == lines.size());
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const CharaVoiceLines::Line line = compact[i];
        check(compact.heard(i) == lines[i].heard && line.heard == lines[i].heard);
        check(line.voice == lines[i].voice && line.text == lines[i].text);
    }

    // The same bytes as a term list, shown by the categories of every type, of its first entry's
    // type and of the first two entries' types.
    const TokenList term_tokens = TokenList::parse(Bytes(bytes.begin(), bytes.end()), false);
    const std::vector<TermEntry> terms = reference::parse_terms(term_tokens);
    const glossary::TermList term_list(term_tokens);
    check(term_list.size() == terms.size());
    // If the first term's type is 0, the category {0, type} is all zeros and shows every term
    // again.
    std::vector<std::vector<std::int32_t>> categories{{0}};
    if (!terms.empty()) categories.push_back({0, terms[0].type});
    if (terms.size() > 1) categories.push_back({terms[0].type, terms[1].type});
    for (const std::vector<std::int32_t>& category : categories) {
        const std::vector<TermEntry> expected = reference::visible_terms(terms, category);
        // The order holds indexes into the whole term list, so the k-th shown term must match the
        // plain reading both in content and in its position in that list.
        const std::vector<std::uint32_t> order = glossary::visible_order(term_list, category);
        const glossary::VisibleTerms shown(term_list, order);
        check(shown.size() == expected.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            check(same_term(shown[k], expected[k]) && shown.position(k) == expected[k].position);
        }
    }

    corvale::fixtures::MemoryStorage storage;
    ValueFile results{"result", std::vector<std::int32_t>(64, 0), std::nullopt, true};
    // The path is built from the same file and prefix that the load is given, so the load finds
    // these bytes.
    storage.files[progression::value_file_path(results, SavePathPrefix{})] = Bytes(bytes.begin(), bytes.end());
    check(progression::load_value_file(results, storage, SavePathPrefix{}).has_value());
    // Input of any length, even none, must load, leave exactly 64 values and not mark the table as
    // changed.
    check(results.values.size() == 64 && !results.changed);
    const auto entries = results::build_entries(results.values, nullptr, 64, 4);
    const auto order = results::ranking(entries);
    // The ranking lists entry indexes from the highest value down. Equal values may stand in
    // either order, and starting at 1 keeps i - 1 valid when the ranking is empty.
    for (std::size_t i = 1; i < order.size(); ++i) check(entries[order[i - 1]].value >= entries[order[i]].value);
    return 0;
}
