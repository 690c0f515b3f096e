#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

using Tokens = std::vector<std::string>;

Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

ListTable one_row(Tokens cells) { return ListTable::group_entries({std::move(cells)}); }

TEST(ListTokenizer, SeparatorsCommentsAndLeadBytes) {
    struct Case {
        std::string_view input;
        Tokens expected;
    };
    const Case cases[] = {
        {"a,,b", {"a", "b"}},
        {"a//c\nd", {"a", "d"}},
        {"// only a comment\n", {}},
        {"x //rest of line\r\ny", {"x", "y"}},
        {std::string_view("a\0b\t c", 6), {"a", "b", "c"}},
        {"one,two,\n,three", {"one", "two", "three"}},
        {"ab/c", {"ab/c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(chunk::tokenize_list(raw(c.input), false), c.expected) << c.input;

    // 0x81 0x2C is one Shift_JIS character whose second byte is a comma: it stays in its token,
    // and so does a lead byte's "/" partner, while a lone lead byte at the very end is kept.
    const Bytes sjis{'a', 0x81, 0x2C, 'b', ',', 'c', 0x82, '/', '/', ' ', 'd', 0x81};
    const auto tokens = chunk::tokenize_list(sjis, false);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], encoding::decode_auto(Bytes{'a', 0x81, 0x2C, 'b'}));
    EXPECT_EQ(tokens[1], encoding::decode_auto(Bytes{'c', 0x82, '/', '/'}));

    // The inverted form reads like the plain one.
    const Bytes fxf = fixtures::list_file({"ev01", "ev02"}, fixtures::Form::Fxf);
    EXPECT_EQ(chunk::tokenize_list(fxf, true), (Tokens{"ev01", "ev02"}));
}

TEST(PictureListTable, GroupsVariationsIntoEntries) {
    using E = ListTable::Entry;
    struct Case {
        Tokens cells;
        std::vector<E> expected;
    };
    const Case cases[] = {
        {{"ev01", "@ev01b", "@ev01c", "ev02"}, {E{0, 3}, E{3, 1}}},
        {{"@x", "ev01"}, {E{1, 1}}},
        {{"*@ev05", "@*ev05", "*"}, {E{2, 1}}},  // both are variations; "*" alone starts a picture
        {{"@a", "@b"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(one_row(c.cells).entries[0], c.expected) << c.cells.size();

    const ListTable table =
        ListTable::from_lines({fixtures::list_file({"ev01", "@ev01b"}), fixtures::list_file({"a", "b", "c"})});
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.entries[1].size(), 3u);
    EXPECT_EQ(table.current_row, 0u);
    EXPECT_EQ(table.current_cell, 0u);
}

TEST(PictureListTable, CellReaders) {
    const ListTable table = one_row({"*@ev05", "@*ev05", "#0,3/[\u21922]ev01", "#0,3ev01", "!ev01", "[x]", "#4,2/ev01",
                                     "#3/ev01", "#-5,3/a", "#2,0/a", "[\u21922]#4,2/a", "#99999999999,x/a", "*", "[open"});
    const std::optional<std::string> names[] = {"ev05", "*ev05", "ev01", "", "ev01", "", "ev01",
                                                "ev01", "a",     "a",    "#4,2/a", "a", "", ""};
    for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(ListTable::cell_name(table, 0, i), names[i]) << i;
    EXPECT_EQ(ListTable::cell_name(table, 0, 99), std::nullopt);
    EXPECT_EQ(ListTable::cell_name(table, 1, 0), std::nullopt);

    using P = std::optional<std::pair<std::int32_t, std::int32_t>>;
    const std::pair<std::size_t, P> offsets[] = {
        {6, P({4, 2})}, {7, P({3, 1})}, {8, P({0, 5})}, {9, std::nullopt}, {10, std::nullopt},
        {11, P({0, 1})}, {2, P({0, 3})}, {0, std::nullopt}, {12, std::nullopt}, {40, std::nullopt},
    };
    for (const auto& [cell, expected] : offsets) EXPECT_EQ(ListTable::cell_offset(table, 0, cell), expected) << cell;
}

TEST(PictureListTable, ParameterGroups) {
    using P = ListTable::Params;
    struct Case {
        std::string cell;
        P expected;
    };
    const Case cases[] = {
        {"[\u21925:3\u21932:4]ev01", P{1, 1, 5, 2, 3, 4, -1, -1}},
        {"[5\u2192]x", P{1, -1, 1, 1, -1, -1, -1, -1}},
        {"[\u21925,3]x", P{1, -1, 3, 1, -1, -1, -1, -1}},
        {"[\u2190\u21917_8:9]x", P{0, 0, 1, 7, -1, 9, -1, 8}},
        {"[\u2192__4]x", P{1, -1, 1, 1, -1, -1, 4, -1}},
        {"[\u21929999999999]x", P{1, -1, 0, 1, -1, -1, -1, -1}},
        {"[\u2192\uFF15]x", P{1, -1, 1, 1, -1, -1, -1, -1}},  // full-width digits are not numbers
        {"*[\u21932", P{-1, 1, 1, 2, -1, -1, -1, -1}},        // no ']': to the end of the cell
        {"ev01[\u21922]", P{}},
        {"#1,2/[\u21922]x", P{}},  // the group is only read directly after the flags
        // The plain direction symbols leave the number kind: a number right after one is
        // nobody's, ':' and '_' still choose duration and delay.
        {"[>5]x", P{1, -1, 1, 1, -1, -1, -1, -1}},
        {"[>:120_30]x", P{1, -1, 1, 1, 120, -1, 30, -1}},
        {"[<^:9|_7]x", P{0, 1, 1, 1, -1, 9, -1, 7}},
        // An arrow right after '_' keeps the delay.
        {"[\u2192_\u21933]x", P{1, 1, 1, 1, -1, -1, -1, 3}},
    };
    Tokens cells;
    for (const Case& c : cases) cells.push_back(c.cell);
    const ListTable table = one_row(cells);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ListTable::cell_params(table, 0, i), cases[i].expected) << cases[i].cell;
    }
    EXPECT_EQ(ListTable::cell_params(table, 3, 0), P{});
}

TEST(PictureListTable, PreviousSeenCell) {
    struct Case {
        std::uint32_t row;
        std::uint32_t from;
        std::vector<std::uint32_t> seen;  // cells of that row marked seen
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, {2}, 2},
        {0, 0, {}, 0},
        {0, 3, {1, 2}, 2},
        {0, 2, {2}, 2},  // the b-th step comes back to the start
        {1, 1, {0}, 0},
        {25, 3, {}, 3},
    };
    for (const Case& c : cases) {
        ListTable table = ListTable::group_entries({{"a", "b", "c", "d"}, {"e", "f"}});
        SystemData data = SystemData::new_default();
        for (std::uint32_t cell : c.seen) {
            const std::uint32_t bit = c.row * 512 + cell;
            data.cg_flag[bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
        }
        table.current_row = c.row;
        table.current_cell = c.from;
        EXPECT_EQ(ListTable::prev_seen(table, data), c.expected) << c.row << " " << c.from;
        EXPECT_EQ(table.current_cell, c.expected);
    }
}

void set_film(SystemData& data, std::uint32_t row, std::uint32_t column) {
    const std::uint32_t bit = row * 2048 + column;
    data.film_flag[bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
}

TEST(SceneList, ParsesCharactersScenesAndFilms) {
    const SceneList list = SceneList::parse(fixtures::scene_file({{{-3, {1, 2}}, {4, {}}}, {}})).value();
    ASSERT_EQ(list.characters.size(), 2u);
    ASSERT_EQ(list.characters[0].size(), 2u);
    EXPECT_EQ(list.characters[0][0].id, -3);
    EXPECT_EQ(list.characters[0][0].films, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(list.characters[1].empty());

    // Short files: the missing values read as zeros; trailing bytes are ignored.
    EXPECT_TRUE(SceneList::parse(fixtures::i32_words({7, 0})).value().empty());
    EXPECT_EQ(SceneList::parse(fixtures::i32_words({7, 2})).value().characters.size(), 2u);
    Bytes trailing = fixtures::i32_words({0, 1, 1, 5, 3, 9});
    trailing.push_back(0xAA);
    const SceneList cut = SceneList::parse(trailing).value();
    EXPECT_EQ(cut.characters[0][0].films, (std::vector<std::int32_t>{9, 0, 0}));
}

TEST(SceneList, FormatErrors) {
    struct Case {
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {Bytes(7, 0), "file too small: 7 bytes"},
        {fixtures::i32_words({0, -1}), "negative chara count: -1"},
        {fixtures::i32_words({0, 1, -2}), "negative scene count: -2"},
        {fixtures::i32_words({0, 1, 1, 0, -3}), "negative film count: -3"},
    };
    for (const Case& c : cases) {
        auto parsed = SceneList::parse(c.bytes);
        ASSERT_FALSE(parsed.has_value()) << c.message;
        EXPECT_EQ(parsed.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(parsed.error().format_kind(), "scene.dat");
        EXPECT_EQ(parsed.error().text(), c.message);
    }
}

// Counts are what the file states, but a count no bytes back is bounded: an 8-byte file saying
// 2^31 - 1 characters must not allocate that many, and every value present is still read.
TEST(SceneList, StatedCountsAreBoundedByTheFile) {
    const SceneList huge = SceneList::parse(fixtures::i32_words({0, 0x7FFFFFFF})).value();
    EXPECT_EQ(huge.characters.size(), 65536u);

    const SceneList films = SceneList::parse(fixtures::i32_words({0, 1, 1, 2, 0x7FFFFFFF, 1, 2, 3})).value();
    ASSERT_EQ(films.characters[0].size(), 1u);
    const auto& read = films.characters[0][0].films;
    EXPECT_EQ(read.size(), 65536u);
    EXPECT_EQ(std::vector<std::int32_t>(read.begin(), read.begin() + 4), (std::vector<std::int32_t>{1, 2, 3, 0}));

    // A long file keeps every value even past 65,536.
    std::vector<std::int32_t> values{0, 1, 1, 0, 70000};
    for (int i = 1; i <= 70000; ++i) values.push_back(i);
    const SceneList big = SceneList::parse(fixtures::i32_words(values)).value();
    EXPECT_EQ(big.characters[0][0].films.size(), 70000u);
    EXPECT_EQ(big.characters[0][0].films.back(), 70000);
}

// Counts nested in a count that ran past the end read as zeros, but each would again make up to
// the limit: a file of huge counts must not multiply them. Every element that starts inside the
// file is still made.
TEST(SceneList, CountsPastTheEndShareOneLimit) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> values;
        std::size_t charas, first_scenes, first_films;
    };
    constexpr std::int32_t kHuge = 0x7FFFFFFF;
    std::vector<std::int32_t> all_huge(4096, kHuge);
    std::vector<std::int32_t> many_scenes{0, 1, 5000};
    for (int i = 0; i < 5000; ++i) many_scenes.insert(many_scenes.end(), {i, 0});
    const Case cases[] = {
        // The first scene takes the file's last values as films and 65,536 in all; what is
        // left of the limit goes to the scenes after it, and no character is left for.
        {"huge counts then three films", {0, kHuge, kHuge, 5, kHuge, 1, 2, 3}, 1, 4, 65536},
        {"a file of huge values", all_huge, 1, 4092, 65536},
        {"every scene inside the file is kept", many_scenes, 1, 5000, 0},
    };
    for (const Case& c : cases) {
        const SceneList list = SceneList::parse(fixtures::i32_words(c.values)).value();
        std::size_t elements = list.characters.size();
        for (const auto& scenes : list.characters) {
            elements += scenes.size();
            for (const SceneList::Scene& scene : scenes) elements += scene.films.size();
        }
        EXPECT_LE(elements, c.values.size() + SceneList::kImpliedElements) << c.what;
        ASSERT_EQ(list.characters.size(), c.charas) << c.what;
        ASSERT_EQ(list.characters[0].size(), c.first_scenes) << c.what;
        EXPECT_EQ(list.characters[0][0].films.size(), c.first_films) << c.what;
    }
}

TEST(SceneList, CompletionAndPercents) {
    SystemData data = SystemData::new_default();
    set_film(data, 3, 0);
    set_film(data, 3, 1);
    struct Case {
        fixtures::FixtureScene scene;
        bool complete;
    };
    const Case cases[] = {
        {{-3, {1, 2}}, true},   {{3, {1, 2, 3}}, false}, {{9, {0, -5}}, true},    {{70, {1}}, false},
        {{70, {-1}}, true},     {{3, {2049}}, false},    {{5, {}}, true},         {{INT32_MIN, {1}}, false},
    };
    for (const Case& c : cases) {
        const SceneList::Scene scene{c.scene.films, c.scene.id};
        EXPECT_EQ(SceneList::scene_complete(scene, data), c.complete) << c.scene.id;
    }

    // One incomplete or complete scene among many: 1 of 150 is 1, 149 of 150 is 99.
    auto list_of = [](std::size_t complete, std::size_t total) {
        std::vector<fixtures::FixtureScene> scenes;
        for (std::size_t i = 0; i < total; ++i) scenes.push_back({3, {i < complete ? 1 : 3}});
        return SceneList::parse(fixtures::scene_file({scenes})).value();
    };
    const std::tuple<std::size_t, std::size_t, std::uint32_t> percents[] = {
        {1, 150, 1}, {149, 150, 99}, {150, 150, 100}, {0, 150, 0}, {1, 3, 33}};
    for (const auto& [complete, total, expected] : percents) {
        const SceneList list = list_of(complete, total);
        EXPECT_EQ(SceneList::chara_percent(list, data, 0), expected) << complete << "/" << total;
        EXPECT_EQ(progression::total_scene_percent(list, data), expected);
    }
    const SceneList two = SceneList::parse(fixtures::scene_file({{{3, {1}}}, {{3, {3}}, {3, {3}}, {3, {3}}}})).value();
    EXPECT_EQ(SceneList::chara_percent(two, data, 0), 100u);
    EXPECT_EQ(SceneList::chara_percent(two, data, 1), 0u);
    EXPECT_EQ(SceneList::chara_percent(two, data, 2), 0u);
    EXPECT_EQ(progression::total_scene_percent(two, data), 25u);
    EXPECT_EQ(progression::total_scene_percent(SceneList{}, data), 0u);
}

TEST(NameLists, MusicListAndLookup) {
    const NamePairList music = NamePairList::parse(fixtures::list_file({"Bgm01", "first", "bgm02", "Title", "odd"}));
    ASSERT_EQ(music.pairs.size(), 2u);
    EXPECT_EQ(NamePairList::find(music, "BGM01"), std::optional<std::size_t>(0));
    EXPECT_EQ(NamePairList::find(music, "Title"), std::optional<std::size_t>(1));
    EXPECT_EQ(NamePairList::find(music, "title"), std::nullopt);
    EXPECT_EQ(NamePairList::find(music, "odd"), std::nullopt);
    EXPECT_TRUE(NamePairList::parse(fixtures::list_file({"one"})).pairs.empty());
}

TEST(NameLists, MusicRoomRows) {
    NamePairList music = NamePairList::parse(fixtures::list_file({"bgm01", "a", "bgm02", "b"}));
    MusicRoomList::parse(music, fixtures::list_file({"old", "bgm01", "0", "0", "t", "1", "v", "x"}));
    const Tokens rows = {
        "T1", "bgm02", "+12", "-3", "text", "3", "var1", "x",   // index from t5
        "T2", "bgm02", "1x", "-", "t", "*", "@v", "x",          // '*': none
        "T3", "bgm02", "99999999999", "7", "t", "0", "v", "x",  // 0: from the name
        "T4", "nosuch", "1", "2", "t", "@", "v", "x",           // '@': from the name, not found
        "T5", "tail"};
    MusicRoomList::parse(music, fixtures::list_file(rows));
    ASSERT_EQ(music.music_room.size(), 4u);
    const MusicRoomEntry& r0 = music.music_room[0];
    EXPECT_EQ(r0.title, "T1");
    EXPECT_EQ(r0.first_number, 12);
    EXPECT_EQ(r0.second_number, -3);
    EXPECT_EQ(r0.text, "text");
    EXPECT_EQ(r0.music_index, std::optional<std::uint32_t>(2));
    EXPECT_EQ(r0.variable_name, std::optional<std::string>("var1"));
    EXPECT_EQ(r0.variable_number, -1);
    EXPECT_EQ(music.music_room[1].music_index, std::nullopt);
    EXPECT_EQ(music.music_room[1].variable_name, std::nullopt);
    EXPECT_EQ(music.music_room[1].first_number, 0);
    EXPECT_EQ(music.music_room[2].first_number, 0);
    EXPECT_EQ(music.music_room[2].music_index, std::optional<std::uint32_t>(1));
    EXPECT_EQ(music.music_room[3].music_index, std::nullopt);
}

// Rows whose names repeat, not one after the other, and differ only in case: they share their
// folded hash yet find() answers them apart (a pair's first name matches in any case, its second
// only exactly), so each row's music must be what find() gives for its own name.
TEST(NameLists, MusicRoomRowsOfNamesThatDifferInCase) {
    NamePairList music = NamePairList::parse(fixtures::list_file({"zz", "Abc", "abc", "q", "ABC", "r"}));
    const std::vector<std::string> names = {"Abc", "abc", "Abc", "ABC", "abc", "aBC", "Abc", "none", "ABC"};
    Tokens rows;
    for (const std::string& name : names) {
        for (const char* cell : {"T", name.c_str(), "0", "0", "t", "0", "v", "x"}) rows.emplace_back(cell);
    }
    MusicRoomList::parse(music, fixtures::list_file(rows));
    ASSERT_EQ(music.music_room.size(), names.size());
    for (std::size_t r = 0; r < names.size(); ++r) {
        const auto expected = NamePairList::find(music, names[r]);
        EXPECT_EQ(music.music_room.music_index(r),
                  expected ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*expected)) : std::nullopt)
            << names[r];
    }
    EXPECT_EQ(music.music_room.music_index(0), std::optional<std::uint32_t>(0));
    EXPECT_EQ(music.music_room.music_index(1), std::optional<std::uint32_t>(1));
}

TEST(NameLists, MoviesAndVoiceLists) {
    const MovieList movies = MovieList::parse(fixtures::list_file({"op", "op.mpg", "ed", "ed.mpg", "x"}));
    EXPECT_EQ(movies.pairs.size(), 2u);
    EXPECT_EQ(movies.groups, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(MovieList::parse(Bytes{}).groups.empty());

    const auto voices = CgVoiceList::parse({"0", "5", "hello", "2", "5", "hello", "+1", "x", "v", "3", "1", "v2", "1"});
    EXPECT_EQ(voices, (std::vector<CgVoiceRecord>{{1, 4, "hello"}, {2, 0, "v2"}}));

    const SceneVoiceList one = SceneVoiceList::parse({"@s01", "#3", "#40", "cry1", "cry2", "#+1", "#-1", "#", "!x"});
    ASSERT_EQ(one.groups.size(), 1u);
    ASSERT_EQ(one.groups[0].size(), 1u);
    EXPECT_EQ(one.groups[0][0], (SceneVoiceRecord{"s01", "cry1", {"cry2", "!x"}, 0b1010}));

    const SceneVoiceList three = SceneVoiceList::parse({"[", "@a", "x", "[", "[", "@b", "!skip", "y", "loose"});
    ASSERT_EQ(three.groups.size(), 3u);
    EXPECT_EQ(three.groups[0].size(), 1u);
    EXPECT_TRUE(three.groups[1].empty());
    ASSERT_EQ(three.groups[2].size(), 1u);
    EXPECT_EQ(three.groups[2][0], (SceneVoiceRecord{"b", std::nullopt, {"y", "loose"}, 0}));
}

}  // namespace
}  // namespace corvale
