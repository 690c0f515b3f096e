/*
 * Checks how key and value settings become the display records for numbers, the status screen,
 * page numbers, dates and graphs. The table tests build settings from pairs, run them through
 * from_config and compare the result with a default record in which just the expected fields were
 * changed, so a stray change elsewhere in a record shows up as well. Several tables run in two
 * file forms, which must give equal results. The StatusLayout tests also edit a parsed layout in
 * place and then ask it for plate positions, bar lengths and text choices. Each test builds its
 * own layout, so none depends on another having run.
 */
#include "corvale/ui/status.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "settings.hpp"

namespace corvale {
namespace {

using fixtures::Form;
// The largest value a setting can hold here; adding any positive step to it must clamp rather than
// wrap.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Builds an expected value inside a table: it starts from the default, or from the given value,
// applies the change to its own copy and returns that. Callers name T explicitly, because it
// cannot be deduced from a lambda passed as a std::function.
template <class T>
T with(std::function<void(T&)> change, T value = T{}) {
    change(value);
    return value;
}

// Each case is read in both forms with the prefix "pg". Keys that a case leaves out must keep the
// defaults of NumberPrint, since the whole record is compared.
TEST(NumberPrint, ReadsItsSettings) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        NumberPrint want;
    };
    const Case cases[] = {
        {"empty settings", {}, NumberPrint{}},
        {"every key",
         {{"pgFontSizeX", "20"}, {"pgFontSizeY", "24"}, {"pgKeta", "5"}, {"pgUpZeroFlag", "1"}, {"pgLeftFlag", "2"},
          {"pgTransFlag", "0"}, {"pgNextX", "18"}, {"FILENAMEPG", "digits"}},
         with<NumberPrint>([](NumberPrint& n) {
             n.digit_width = 20;
             n.digit_height = 24;
             n.digit_count = 5;
             n.leading_zeros = true;
             // The flag was given as 2, so a left flag other than 1 also counts as set.
             n.left_aligned = true;
             n.transparent = false;
             n.advance = 18;
             n.digit_picture_name = "digits";
         })},
        {"the advance follows the corrected digit width",
         {{"pgFontSizeX", "0"}, {"pgFontSizeY", "-2"}, {"pgKeta", "0"}}, with<NumberPrint>([](NumberPrint& n) {
             // 0, -2 and 0 are each raised to 1. The advance has no key of its own here and takes
             // the width after that correction, so it is 1 and not 0.
             n.digit_width = 1;
             n.digit_height = 1;
             n.digit_count = 1;
             n.advance = 1;
         })},
        {"a given advance is not corrected; an empty name is a name",
         {{"pgNextX", "-3"}, {"filenamepg", ""}}, with<NumberPrint>([](NumberPrint& n) {
             // A negative advance is legal and steps leftwards, so it must survive, unlike the
             // sizes and the digit count.
             n.advance = -3;
             n.digit_picture_name = "";
         })},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Xtx, Form::Fxf})
            EXPECT_EQ(NumberPrint::from_config("pg", test::settings(c.pairs, form)), c.want) << c.what;
    }
}

// Even with no settings there is one plate type and one character, so later lookups have something
// to index. The items default to none.
TEST(StatusLayout, EmptySettingsGiveOneCharacterAndNoItems) {
    const StatusLayout layout = StatusLayout::from_config(test::settings({}));
    ASSERT_EQ(layout.plate_types.size(), 1u);
    // The fields are columns, rows, step x, step y, origin x and origin y. The steps default to
    // the plate size, 160 by 80, which sets plates edge to edge.
    EXPECT_EQ(layout.plate_types[0], (PlateType{1, 1, 160, 80, 0, 0}));
    EXPECT_EQ(layout.plate_width, 160);
    EXPECT_EQ(layout.plate_height, 80);
    ASSERT_EQ(layout.faces.size(), 1u);
    EXPECT_EQ(layout.faces[0].picture_name, "ta_anime");
    // With no items to refer to, the single character's slots are all empty lists.
    EXPECT_EQ(layout.slots, std::vector<CharaSlots>(1));
    EXPECT_TRUE(layout.texts.empty() && layout.numbers.empty() && layout.bars.empty());
    EXPECT_TRUE(layout.extra_numbers.empty() && layout.extra_positions.empty() && layout.extra_values.empty());
    EXPECT_EQ(layout.plate_type, 0u);
}

// One settings set touches each kind of item, mixing given, missing and out of range values, so
// that a key read into the wrong item or field shows up.
TEST(StatusLayout, ReadsEveryKindOfItem) {
    const StatusLayout layout = StatusLayout::from_config(test::settings(
        {
            {"charaNumber", "2"},
            {"plateTypeNumber", "2"},
            {"plateSizeX", "0"},  // becomes 1, and so does plate 1's default step x
            {"plateSizeY", "90"},
            {"plate1NumX", "0"},
            {"plate1PrintX", "5"},
            {"plate2NumX", "3"},
            {"plate2NumY", "2"},
            {"plate2NextX", "170"},
            {"plate2NextY", "-4"},
            {"plate2PrintY", "7"},
            {"textNumber", "2"},
            {"text2PrintX", "30"},
            {"text2PrintY", "31"},
            {"text2FontSize", "20"},
            {"text2ColorR", "300"},  // low 8 bits: 44
            {"text2ColorG", "-1"},
            {"text2ColorB", "0"},
            {"text2Type", "3"},
            {"suujiNumber", "1"},
            {"suuji1PrintX", "40"},
            {"suuji1PrintY", "41"},
            {"suuji1Keta", "3"},
            {"filenamesuuji1", "num"},
            {"barNumber", "1"},
            {"bar1BasePrintX", "1"},
            {"bar1BasePrintY", "2"},
            {"bar1PrintX", "3"},
            {"bar1PrintY", "4"},
            {"bar1SizeX", "0"},
            {"bar1SizeY", "6"},
            {"filenameBar1Base", "gauge_base"},
            {"filenameBar1", "gauge"},
            {"etcNumber", "1"},
            {"etc1FontSizeX", "9"},
            {"facePrintX", "11"},
            {"facePrintY", "12"},
            {"filenameface2", "face_b"},
            {"face2Pattern", "4"},
        },
        Form::Fxf));
    EXPECT_EQ(layout.plate_width, 1);
    EXPECT_EQ(layout.plate_height, 90);
    // Plate type 1 has its column count raised from 0 to 1 and steps by the corrected plate size,
    // 1 by 90. Plate type 2 gives its own steps, and the negative one is kept, so its rows climb
    // upwards.
    EXPECT_EQ(layout.plate_types, (std::vector<PlateType>{{1, 1, 1, 90, 5, 0}, {3, 2, 170, -4, 0, 7}}));

    ASSERT_EQ(layout.texts.size(), 2u);
    // The first text has no keys of its own and must stay at the defaults; keys numbered 2 must
    // not leak into it.
    EXPECT_EQ(layout.texts[0], StatusText{});
    // Colours are cut to their low 8 bits instead of being clamped: 300 - 256 = 44, and -1 becomes
    // 255. The empty braces are the choices, which these settings do not fill.
    EXPECT_EQ(layout.texts[1], (StatusText{{}, 30, 31, 20, 3, 44, 255, 0}));

    NumberPrint number;
    number.digit_count = 3;
    number.digit_picture_name = "num";
    EXPECT_EQ(layout.numbers, (std::vector<StatusNumber>{{number, 40, 41}}));

    // The order is base picture, bar picture, base position, bar position, size. The width was
    // given as 0 and is raised to 1, which keeps the bar from having no width.
    EXPECT_EQ(layout.bars, (std::vector<StatusBar>{{"gauge_base", "gauge", 1, 2, 3, 4, 1, 6}}));

    NumberPrint extra;
    // Only the digit width was given, and the advance follows it, as it does for any NumberPrint.
    extra.digit_width = 9;
    extra.advance = 9;
    EXPECT_EQ(layout.extra_numbers, std::vector<NumberPrint>{extra});
    // Positions and values run parallel to extra_numbers, one entry for each, and start at zero.
    EXPECT_EQ(layout.extra_positions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
    EXPECT_EQ(layout.extra_values, std::vector<std::int32_t>{0});

    EXPECT_EQ(layout.face_x, 11);
    EXPECT_EQ(layout.face_y, 12);
    ASSERT_EQ(layout.faces.size(), 2u);
    // Character 1 has no face key and keeps the default picture, while character 2 takes its own
    // name and pattern count. There is one face per character.
    EXPECT_EQ(layout.faces[0].picture_name, "ta_anime");
    EXPECT_EQ(layout.faces[1].picture_name, "face_b");
    EXPECT_EQ(layout.faces[1].anime.patterns, 4);

    // Each character gets its own set of slots, sized by the item counts: two texts, one number,
    // one bar. References start at -1, choice indexes and number values at 0, and a bar starts as
    // value 0 of maximum 100.
    CharaSlots slots;
    slots.text_refs = {-1, -1};
    slots.text_choices = {0, 0};
    slots.number_refs = {-1};
    slots.number_values = {0};
    slots.bar_values = {{0, 100}};
    EXPECT_EQ(layout.slots, (std::vector<CharaSlots>{slots, slots}));
}

// Negative item counts mean none, down to the smallest 32-bit value. Characters and plate types
// have a floor of 1 instead, so -5 and 0 both give one.
TEST(StatusLayout, NegativeCountsGiveNoItems) {
    const StatusLayout layout = StatusLayout::from_config(test::settings(
        {{"textNumber", "-3"}, {"suujiNumber", "-1"}, {"barNumber", "-2147483648"}, {"etcNumber", "-9"},
         {"charaNumber", "-5"}, {"plateTypeNumber", "0"}}));
    EXPECT_TRUE(layout.texts.empty() && layout.numbers.empty() && layout.bars.empty() && layout.extra_numbers.empty());
    EXPECT_EQ(layout.slots.size(), 1u);
    EXPECT_EQ(layout.plate_types.size(), 1u);
}

// Every count is limited to 256, so a settings file cannot make the layout allocate billions of
// entries. The slots matter most, as they hold one entry per character and item: 256 characters
// with 256 texts already need 65536 choice indexes.
TEST(StatusLayout, HugeCountsAreCapped) {
    fixtures::SettingsPairs pairs;
    for (const char* key : {"charaNumber", "plateTypeNumber", "textNumber", "suujiNumber", "barNumber", "etcNumber"})
        pairs.emplace_back(key, "2000000000");
    const StatusLayout layout = StatusLayout::from_config(test::settings(pairs));
    EXPECT_EQ(layout.plate_types.size(), 256u);
    EXPECT_EQ(layout.faces.size(), 256u);
    EXPECT_EQ(layout.texts.size(), 256u);
    EXPECT_EQ(layout.numbers.size(), 256u);
    EXPECT_EQ(layout.bars.size(), 256u);
    EXPECT_EQ(layout.extra_numbers.size(), 256u);
    EXPECT_EQ(layout.extra_positions.size(), 256u);
    EXPECT_EQ(layout.extra_values.size(), 256u);
    // This has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_EQ(layout.slots.size(), 256u);
    EXPECT_EQ(layout.slots.back().text_choices.size(), 256u);
    EXPECT_EQ(layout.slots.back().number_values.size(), 256u);
    EXPECT_EQ(layout.slots.back().bar_values.size(), 256u);
}

TEST(StatusLayout, FirstPairWinsOverTheIndex) {
    // Keys match ignoring case, and a later pair with the same key never counts, even when the
    // first one's value is not a number.
    const StatusLayout layout = StatusLayout::from_config(test::settings(
        {{"TEXTNUMBER", "1"}, {"textNumber", "5"}, {"text1PrintX", "oops"}, {"Text1PrintX", "9"},
         {"text1printy", "4"}, {"filenameBar1", "x"}}));
    ASSERT_EQ(layout.texts.size(), 1u);
    // "oops" is not a number, so x falls back to its default 0. Moving on to the later "9" would
    // be wrong, since the first pair has already claimed the key.
    EXPECT_EQ(layout.texts[0].x, 0);
    EXPECT_EQ(layout.texts[0].y, 4);
}

TEST(StatusLayout, PlatePlacement) {
    StatusLayout layout = StatusLayout::from_config(test::settings(
        {{"plate1NumX", "2"}, {"plate1NumY", "2"}, {"plate1NextX", "170"}, {"plate1NextY", "90"},
         {"plate1PrintX", "10"}, {"plate1PrintY", "20"}}));
    // Rows limit nothing: the fifth character goes on below.
    const std::pair<std::int32_t, std::int32_t> want[] = {{10, 20}, {180, 20}, {10, 110}, {180, 110}, {10, 200}};
    // With two columns, the column is i % 2 and the row is i / 2. For i = 3 that gives 10 + 1 *
    // 170 = 180 and 20 + 1 * 90 = 110; for i = 4, row 2 gives y = 20 + 180 = 200, though two rows
    // were set.
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(layout.plate_origin(i), want[i]) << i;

    layout.plate_type = 3;  // beyond the plate types: one column, no steps, no origin
    EXPECT_EQ(layout.plate_origin(4), (std::pair<std::int32_t, std::int32_t>{0, 0}));

    // Origin plus index times step is worked out in 64 bits and clamped.
    const StatusLayout far = StatusLayout::from_config(test::settings(
        {{"plate1NextY", std::to_string(kMax)}, {"plate1PrintY", "-5"}, {"plate1NextX", "-2147483648"},
         {"plate1NumX", "3"}}));
    // Index 7 with three columns is column 1, row 2. So x is -2147483648, which just fits, while y
    // would be -5 + 2 * 2147483647 = 4294967289 and clamps to kMax. The minimum is spelled as a
    // subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(far.plate_origin(7), (std::pair<std::int32_t, std::int32_t>{-2147483647 - 1, kMax}));
}

// The length is value * width / maximum, rounded down, where the width is the default 80.
// Arguments are the bar and then the character.
TEST(StatusLayout, BarLengths) {
    StatusLayout layout = StatusLayout::from_config(test::settings({{"barNumber", "2"}, {"charaNumber", "2"}}));
    struct Case {
        std::int32_t value, maximum, length;
    };
    // 50 of 100 gives 50 * 80 / 100 = 40, while 1 of 100 gives 0.8 and so 0. The cases near kMax
    // fail if the product is worked out in 32 bits, and kMax - 1 must give 79, not round up to 80.
    const Case cases[] = {
        {50, 100, 40}, {150, 100, 80}, {5, 0, 80},  // the maximum raised to 1, the value clamped to it
        {0, 100, 0},   {1, 100, 0},    {-20, 100, 0}, {kMax, kMax, 80}, {kMax - 1, kMax, 79},
    };
    for (const Case& c : cases) {
        // Values live with the character and sizes with the bar, so only the slots of character 1
        // are changed here.
        layout.slots[1].bar_values[0] = {c.value, c.maximum};
        EXPECT_EQ(layout.bar_length(0, 1), c.length) << c.value << "/" << c.maximum;
    }
    EXPECT_EQ(layout.bar_length(1, 1), 0);  // (0, 100) as read
    layout.slots[1].bar_values.clear();     // a character with fewer pairs counts (0, 100)
    EXPECT_EQ(layout.bar_length(0, 1), 0);
    EXPECT_EQ(layout.bar_length(0, 9), 0);  // a character beyond the slots likewise
    EXPECT_EQ(layout.bar_length(2, 0), 0);  // no such bar
}

// The choices belong to the text item and the chosen index to the character. text_choice takes the
// item first and then the character, and gives a null pointer when there is nothing to show.
TEST(StatusLayout, TextChoices) {
    StatusLayout layout = StatusLayout::from_config(test::settings({{"textNumber", "2"}, {"charaNumber", "2"}}));
    EXPECT_EQ(layout.text_choice(0, 0), nullptr);  // as read: no choices
    layout.texts[0].choices = {"sword", "axe"};
    struct Case {
        std::int32_t index;
        const char* want;
    };
    // With two choices, 0 and 1 are in range; 2 and -1 lie just outside on either side and must
    // give null instead of reading past the list.
    const Case cases[] = {{0, "sword"}, {1, "axe"}, {2, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        layout.slots[1].text_choices[0] = c.index;
        // The null check in the comparison below lets a missing choice fail with a readable
        // message instead of crashing the test.
        const std::string* got = layout.text_choice(0, 1);
        if (c.want == nullptr)
            EXPECT_EQ(got, nullptr) << c.index;
        else
            EXPECT_EQ(got != nullptr ? *got : "(none)", c.want) << c.index;
    }
    // Without an index for the item, index 0 is taken when the item has choices.
    layout.slots[0].text_choices.clear();
    // Dereferenced on the next line, so a null here must end the test.
    ASSERT_NE(layout.text_choice(0, 0), nullptr);
    EXPECT_EQ(*layout.text_choice(0, 0), "sword");
    // Character 5 has no slots at all and is treated like one without an index. A text without
    // choices still gives null for that character, as does an item that does not exist.
    EXPECT_EQ(layout.text_choice(0, 5) != nullptr ? *layout.text_choice(0, 5) : "", "sword");
    EXPECT_EQ(layout.text_choice(1, 5), nullptr);
    EXPECT_EQ(layout.text_choice(7, 0), nullptr);
}

// One set of digit settings feeds both the current and the last page number, so each case assigns
// the same print record to both. Only their visibility and places differ.
TEST(PageNumberDisplay, ReadsItsSettings) {
    auto print = [](std::function<void(NumberPrint&)> change) { return with<NumberPrint>(std::move(change)); };
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        PageNumberDisplay want;
    };
    // The default places are counted in digit steps from the page number: the slash after two
    // digits, 2 * 16 = 32, and the last page one step further, 48.
    PageNumberDisplay defaults;  // nothing shown, 16 x 16, two digits, slash at 32, last page at 48
    const Case cases[] = {
        {"empty settings", {}, defaults},
        {"advance and digit count move the slash and the last page",
         {{"pageFontNextX", "20"}, {"pageKeta", "3"}, {"pagePrintX", "100"}, {"pagePrintY", "7"}},
         with<PageNumberDisplay>([&](PageNumberDisplay& d) {
             d.page_number = d.last_page_number = print([](NumberPrint& n) {
                 n.advance = 20;
                 n.digit_count = 3;
             });
             d.page_x = 100;
             // The slash and the last page take the page number's y unless they have their own
             // key.
             d.page_y = d.slash_y = d.last_page_y = 7;
             // Three digits of advance 20 put the slash at 100 + 3 * 20 = 160, and one more step
             // puts the last page at 180.
             d.slash_x = 160;
             d.last_page_x = 180;
         })},
        {"-9999 advances by the digit width, the default places step by it as read",
         {{"pageFontNextX", "-9999"}, {"pageFontSizeX", "10"}},
         with<PageNumberDisplay>([&](PageNumberDisplay& d) {
             d.page_number = d.last_page_number = print([](NumberPrint& n) {
                 n.digit_width = 10;
                 n.advance = 10;
             });
             // The digit record replaces -9999 with the width 10, but the places use the raw
             // number: 2 * -9999 = -19998 and 3 * -9999 = -29997. Using the replaced advance here
             // would change where such settings draw.
             d.slash_x = -19998;
             d.last_page_x = -29997;
         })},
        {"every other key",
         {{"pagePrintFlag", "1"}, {"pageMaxPrintFlag", "1"}, {"slashPrintFlag", "1"}, {"pageFontSizeX", "0"},
          {"pageFontSizeY", "12"}, {"pageUpZeroFlag", "1"}, {"pageLeftFlag", "1"}, {"slashPrintX", "70"},
          {"slashPrintY", "71"}, {"pageMaxPrintX", "90"}, {"pageMaxPrintY", "91"}, {"filenamePageFont", "pf"}},
         with<PageNumberDisplay>([&](PageNumberDisplay& d) {
             d.page_number = d.last_page_number = print([](NumberPrint& n) {
                 n.digit_width = 1;
                 n.digit_height = 12;
                 n.advance = 1;
                 n.leading_zeros = true;
                 n.left_aligned = true;
                 n.digit_picture_name = "pf";
             });
             d.page_shown = d.last_page_shown = d.slash_shown = true;
             d.slash_x = 70;
             d.slash_y = 71;
             d.last_page_x = 90;
             d.last_page_y = 91;
         })},
        {"the transparency key of NumberPrint is not read here", {{"pageTransFlag", "0"}}, defaults},
        {"default places clamp",
         {{"pagePrintX", std::to_string(kMax)}, {"pageFontNextX", "1000"}},
         with<PageNumberDisplay>([&](PageNumberDisplay& d) {
             d.page_number = d.last_page_number = print([](NumberPrint& n) { n.advance = 1000; });
             // kMax + 2 * 1000 and kMax + 3 * 1000 both exceed 32 bits, so each place clamps to
             // kMax.
             d.page_x = d.slash_x = d.last_page_x = kMax;
         })},
    };
    for (const Case& c : cases) EXPECT_EQ(PageNumberDisplay::from_config(test::settings(c.pairs)), c.want) << c.what;
}

// A cut-down view of DateTimeDisplay that holds just places and separators, so that a table row
// fits on a line and does not depend on fonts.
struct DatePlaces {
    std::int32_t year_x, year_y, month_x, month_y, day_x, day_y, weekday_x, weekday_y;
    std::int32_t year_separator, month_separator, day_separator;
    friend bool operator==(const DatePlaces&, const DatePlaces&) = default;
};

// The values must follow the member order of DatePlaces: they share one type, so a swapped pair
// would still compile.
DatePlaces places_of(const DateTimeDisplay& d) {
    return {d.year_x,    d.year_y,    d.month_x,        d.month_y,         d.day_x,        d.day_y,
            d.weekday_x, d.weekday_y, d.year_separator, d.month_separator, d.day_separator};
}

// Each shown part moves the next one on by its digits plus one separator cell. At advance 16 the
// year takes 5 * 16 = 80 and the month and day 3 * 16 = 48 each, hence 80, 128 and 176. The cell
// is counted even when the separator is 0, and a hidden part takes no room.
TEST(DateTimeDisplay, PlacesChainFromPartToPart) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        DatePlaces want;
    };
    // With -9999 as the advance, the year moves the chain by 5 * -9999 = -49995 and the month by
    // another 3 * -9999, giving -79992. A part with its own position restarts the chain there: a
    // month at 100 puts the day at 148.
    const Case cases[] = {
        {"empty settings: year hidden", {}, {0, 0, 0, 0, 48, 0, 96, 0, 0, 2, 0}},
        {"year shown", {{"calYearPrintFlag", "1"}}, {0, 0, 80, 0, 128, 0, 176, 0, 2, 2, 0}},
        {"no date slash: both separator defaults 0", {{"calDateSlashPrintFlag", "0"}, {"calYearPrintFlag", "1"}},
         {0, 0, 80, 0, 128, 0, 176, 0, 0, 0, 0}},
        {"date slash 3 doubles", {{"calDateSlashPrintFlag", "3"}, {"calMonthPrintFlag", "0"}},
         {0, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0}},
        {"the chain starts at the time position and follows a moved part",
         {{"calTimePrintX", "10"}, {"calTimePrintY", "5"}, {"calMonthPrintX", "100"}, {"calMonthPrintY", "50"}},
         {10, 5, 100, 50, 148, 50, 196, 50, 0, 2, 0}},
        {"hidden parts leave the chain where it is",
         {{"calMonthPrintFlag", "0"}, {"calDayPrintFlag", "0"}, {"calTimeFontNextX", "20"}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the chain steps by the advance as read, -9999 included",
         {{"calYearPrintFlag", "1"}, {"calTimeFontNextX", "-9999"}},
         {0, 0, -49995, 0, -79992, 0, -109989, 0, 2, 2, 0}},
        {"explicit separators and places",
         {{"calYearSlashPrintFlag", "7"}, {"calMonthSlashPrintFlag", "0"}, {"calDaySlashPrintFlag", "1"},
          {"calDayPrintX", "300"}, {"calWeekPrintX", "5"}, {"calWeekPrintY", "6"}},
         {0, 0, 0, 0, 300, 0, 5, 6, 7, 0, 1}},
        {"chained places clamp", {{"calTimePrintX", std::to_string(kMax)}}, {kMax, 0, kMax, 0, kMax, 0, kMax, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Xtx, Form::Fxf})
            EXPECT_EQ(places_of(DateTimeDisplay::from_config("cal", test::settings(c.pairs, form))), c.want) << c.what;
    }
}

// Three settings sets cover the defaults, a changed digit font that the weekday inherits, and a
// weekday font of its own.
TEST(DateTimeDisplay, FontsAndDigitRecords) {
    const DateTimeDisplay plain = DateTimeDisplay::from_config("game", test::settings({}));
    EXPECT_EQ(plain.digit_picture_name, "ta_font");
    EXPECT_EQ(plain.weekday_picture_name, "ta_font");
    EXPECT_FALSE(plain.year_shown);
    EXPECT_TRUE(plain.month_shown && plain.day_shown && plain.weekday_shown);
    EXPECT_EQ(plain.weekday_you, 1);
    EXPECT_EQ(plain.weekday_bi, 2);
    auto digits = [](std::int32_t count, std::int32_t w, std::int32_t h, std::int32_t advance, bool zeros) {
        NumberPrint n;
        n.digit_count = count;
        n.digit_width = w;
        n.digit_height = h;
        n.advance = advance;
        n.leading_zeros = zeros;
        return n;  // transparent, right aligned, no picture of its own
    };
    // The digit counts are fixed by the part: four for the year, two for month and day, one for
    // the weekday, which is also the one part without leading zeros by default.
    EXPECT_EQ(plain.year, digits(4, 16, 16, 16, true));
    EXPECT_EQ(plain.month, digits(2, 16, 16, 16, true));
    EXPECT_EQ(plain.day, digits(2, 16, 16, 16, true));
    EXPECT_EQ(plain.weekday, digits(1, 16, 16, 16, false));

    const DateTimeDisplay set = DateTimeDisplay::from_config(
        "calendar", test::settings({{"calendarTimeFontSizeX", "0"},
                                    {"calendarTimeFontSizeY", "20"},
                                    {"calendarTimeFontNextX", "-9999"},
                                    {"filenamecalendarTimeFont", "digits"},
                                    {"calendarMonthUpZeroPrintFlag", "0"},
                                    {"calendarWeekYouPrintFlag", "0"},
                                    {"calendarWeekBiPrintFlag", "5"},
                                    {"calendarYearPrintFlag", "1"}}));
    EXPECT_EQ(set.digit_picture_name, "digits");
    EXPECT_EQ(set.weekday_picture_name, "digits");  // follows the digit font
    EXPECT_EQ(set.digit_width, 1);
    // The advance is kept as read next to the corrected records, because the chain of places steps
    // by the raw value.
    EXPECT_EQ(set.digit_advance, -9999);
    EXPECT_EQ(set.weekday_width, 1);  // defaults to the corrected digit size
    EXPECT_EQ(set.weekday_height, 20);
    EXPECT_EQ(set.year, digits(4, 1, 20, 1, true));  // -9999 means the digit width in the records
    // The month's own zero flag turns off its leading zeros, while the year above keeps them.
    EXPECT_EQ(set.month, digits(2, 1, 20, 1, false));
    EXPECT_EQ(set.weekday, digits(1, 1, 20, 1, false));
    EXPECT_EQ(set.weekday_you, 0);
    EXPECT_EQ(set.weekday_bi, 5);

    const DateTimeDisplay week = DateTimeDisplay::from_config(
        "g", test::settings({{"gWeekFontSizeX", "30"}, {"gWeekFontSizeY", "-1"}, {"filenamegWeekFont", "wk"},
                             {"gTimeFontNextX", "12"}}));
    EXPECT_EQ(week.weekday_picture_name, "wk");
    // Inheritance runs one way: a weekday font does not change the digit font.
    EXPECT_EQ(week.digit_picture_name, "ta_font");
    EXPECT_EQ(week.weekday, digits(1, 30, 1, 30, false));  // advances by its own width
    // The day uses the digit advance of 12, which the weekday record above must ignore.
    EXPECT_EQ(week.day, digits(2, 16, 16, 12, true));
}

// Graphs are read in order, and a missing setting is taken from the graph before, so the expected
// entries are built from one another. Here from_config takes the settings first and the prefix
// second.
TEST(GraphDisplay, ReadsItsSettings) {
    // The entry expected when a graph has no keys: the defaults, plus the text stored when no
    // variable name is given.
    GraphEntry first;
    first.variable_name = "変数名エラー";
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        GraphDisplay want;
    };
    const Case cases[] = {
        {"empty settings: one graph of type 1", {}, with<GraphDisplay>([&](GraphDisplay& g) { g.graphs = {first}; })},
        {"positions move on by (NextX, NextY) from the graph before",
         {{"psGraphNumber", "3"}, {"psNextY", "40"}, {"ps_1PrintX", "10"}, {"ps_1PrintY", "20"}, {"ps_3PrintX", "-5"}},
         with<GraphDisplay>([&](GraphDisplay& g) {
             g.graphs = {first, first, first};
             g.graphs[0].x = g.graphs[1].x = 10;
             g.graphs[0].y = 20;
             // With NextY = 40 the y places run 20, 60, 100. The two axes are independent: graph 3
             // sets its own x to -5 and still takes its y from graph 2.
             g.graphs[1].y = 60;
             g.graphs[2].x = -5;
             g.graphs[2].y = 100;
         })},
        {"type outside 2 to 5 becomes 1", {{"psGraphType", "7"}, {"psGraphNumber", "0"}},
         with<GraphDisplay>([](GraphDisplay&) {}, GraphDisplay{})},
        {"no graphs below 1", {{"psGraphNumber", "-4"}, {"psGraphType", "5"}, {"psLineSize", "-2"}},
         with<GraphDisplay>([](GraphDisplay& g) {
             g.type = 5;
             // The line size is kept negative, unlike the graph sizes, which are raised to 0.
             g.line_size = -2;
         })},
        {"sizes, maximum and colour carry over; negative sizes are stored as 0; colours keep 8 bits",
         {{"psGraphNumber", "2"}, {"ps_1SizeX", "-10"}, {"ps_1SizeY", "30"}, {"ps_1Max", "7"}, {"ps_1ColorR", "300"},
          {"ps_1ColorA", "-1"}, {"ps_2ColorG", "1"}, {"ps_2VarName", "hp"}, {"psCircleSet", "2"}, {"psPerFlag", "1"},
          {"ps_1filename", "unused_without_the_flag"}},
         with<GraphDisplay>([&](GraphDisplay& g) {
             GraphEntry a = first;
             a.width = 0;
             a.height = 30;
             a.maximum = 7;
             a.red = 44;
             a.alpha = 255;
             // Copied after the changes to a, which is how the second graph comes to have the
             // size, maximum and colours of the first. Only the green and the name come from its
             // own keys.
             GraphEntry b = a;
             b.green = 1;
             b.variable_name = "hp";
             g.graphs = {a, b};
             g.circle_set = 2;
             g.percent_flag = true;
         })},
        {"with the picture flag a picture name repeats",
         {{"psGraphNumber", "3"}, {"psPicFlag", "1"}, {"ps_1filename", "gauge"}, {"PS_3FILENAME", "other"}},
         with<GraphDisplay>([&](GraphDisplay& g) {
             g.picture_flag = true;
             g.graphs = {first, first, first};
             // Graph 2 has no name and repeats "gauge"; graph 3 replaces it through a key written
             // in capitals.
             g.graphs[0].picture_name = g.graphs[1].picture_name = "gauge";
             g.graphs[2].picture_name = "other";
         })},
        {"the flag without a name gives none", {{"psPicFlag", "1"}},
         with<GraphDisplay>([&](GraphDisplay& g) {
             g.picture_flag = true;
             g.graphs = {first};
         })},
        {"positions clamp", {{"psGraphNumber", "3"}, {"psNextX", std::to_string(kMax)}, {"ps_1PrintX", "10"}},
         with<GraphDisplay>([&](GraphDisplay& g) {
             g.graphs = {first, first, first};
             g.graphs[0].x = 10;
             // 10 + kMax clamps to kMax, and adding the step again must stay there instead of
             // wrapping to a negative place.
             g.graphs[1].x = g.graphs[2].x = kMax;
         })},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Xtx, Form::Fxf})
            EXPECT_EQ(GraphDisplay::from_config(test::settings(c.pairs, form), "ps"), c.want) << c.what;
    }
}

// The limit of 256 applies to graphs too, so the count cannot force a huge allocation.
TEST(GraphDisplay, HugeCountIsCapped) {
    const GraphDisplay g =
        GraphDisplay::from_config(test::settings({{"playstatusGraphNumber", "2000000000"}}), "playstatus");
    EXPECT_EQ(g.graphs.size(), 256u);
}

}  // namespace
}  // namespace corvale
