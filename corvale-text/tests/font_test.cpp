#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "corvale/archive/mft.hpp"
#include "corvale/fixtures/mft_writer.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/text/font.hpp"

namespace corvale {
namespace {

// Debian's font packages (fonts-dejavu-core, fonts-ipafont-gothic), installed by the CI script.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

const Bytes& font_file(const std::string& path) {
    static std::map<std::string, Bytes> files;
    auto it = files.find(path);
    if (it == files.end()) {
        std::ifstream in(path, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        it = files.emplace(path, std::move(bytes)).first;
    }
    return it->second;
}

Bytes font(const std::string& path) {
    const Bytes& bytes = font_file(path);
    EXPECT_FALSE(bytes.empty()) << "missing font " << path << " (scripts/install-deps installs it)";
    return bytes;
}

// Wraps one sfnt font into a one-face collection: "ttcf" header, then the font with its table
// offsets moved past the header.
Bytes as_collection(const Bytes& ttf) {
    auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    };
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v;
    };
    constexpr std::uint32_t kHeader = 16;
    Bytes out(kHeader + ttf.size(), 0);
    std::memcpy(out.data(), "ttcf", 4);
    put32(out.data() + 4, 0x00010000);
    put32(out.data() + 8, 1);
    put32(out.data() + 12, kHeader);
    if (!ttf.empty()) std::memcpy(out.data() + kHeader, ttf.data(), ttf.size());
    std::uint8_t* font = out.data() + kHeader;
    const std::uint32_t tables = std::uint32_t{font[4]} << 8 | font[5];
    for (std::uint32_t i = 0; i < tables; ++i) {
        std::uint8_t* record = font + 12 + i * 16;
        put32(record + 8, be32(record + 8) + kHeader);
    }
    return out;
}

// Which of the three test fonts a face is, told apart by their metrics.
std::string font_name(const FontFace* face) {
    if (!face) return "none";
    if (face->ascent() == 1901) return "dejavu";
    const std::uint32_t bracket = face->advance(face->glyph_id(U'「'));
    if (bracket == 2048) return "ipag";
    if (bracket == 1167) return "ipagp";
    return "unknown";
}

TEST(FontParse, FacesAndCollections) {
    auto face = font::parse_font_bytes(font(kDejaVu));
    ASSERT_TRUE(face) << face.error().display();
    EXPECT_EQ((*face)->units_per_em(), 2048);
    EXPECT_EQ((*face)->ascent(), 1901);
    EXPECT_EQ((*face)->descent(), -483);
    EXPECT_NE((*face)->glyph_id(U'A'), 0u);
    EXPECT_EQ((*face)->glyph_id(U'漢'), 0u);
    EXPECT_EQ((*face)->advance((*face)->glyph_id(U'A')), 1401u);
    const auto bounds = (*face)->outline_bounds((*face)->glyph_id(U'A'));
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->x_min, 16);
    EXPECT_EQ(bounds->y_max, 1493);
    EXPECT_FALSE((*face)->outline_bounds((*face)->glyph_id(U' ')));

    auto collection = font::parse_font_bytes(as_collection(font(kIpaGothic)));
    ASSERT_TRUE(collection) << collection.error().display();
    EXPECT_EQ((*collection)->ascent(), 1802);
    EXPECT_NE((*collection)->glyph_id(U'漢'), 0u);
}

TEST(FontParse, ErrorsNameTheFormat) {
    struct Case {
        Bytes bytes;
        const char* kind;
        const char* message;
    };
    Bytes bad_collection = as_collection(font(kDejaVu));
    bad_collection.resize(40);
    Bytes truncated = font(kDejaVu);
    truncated.resize(200);
    // A well-formed bitmap font of a format FreeType also reads (BDF) is still not a font here.
    const std::string_view bdf =
        "STARTFONT 2.1\n"
        "FONT -corvale-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
        "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\n"
        "STARTPROPERTIES 4\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
        "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
        "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
        "BITMAP\n18\n3C\n66\n66\n7E\n66\n66\n00\nENDCHAR\nENDFONT\n";
    const std::vector<Case> cases = {
        {{}, "ttf", "failed to parse TrueType/OpenType font bytes"},
        {{'t', 't', 'c'}, "ttf", "failed to parse TrueType/OpenType font bytes"},
        {{'t', 't', 'c', 'f', 0, 1, 0, 0}, "ttc", "failed to parse TrueType Collection font bytes"},
        {bad_collection, "ttc", "failed to parse TrueType Collection font bytes"},
        {truncated, "ttf", "failed to parse TrueType/OpenType font bytes"},
        {Bytes(100, 0xAB), "ttf", "failed to parse TrueType/OpenType font bytes"},
        {Bytes(bdf.begin(), bdf.end()), "ttf", "failed to parse TrueType/OpenType font bytes"},
    };
    for (const Case& c : cases) {
        auto face = font::parse_font_bytes(c.bytes);
        ASSERT_FALSE(face) << c.message;
        EXPECT_EQ(face.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(face.error().format_kind(), c.kind);
        EXPECT_EQ(face.error().text(), c.message);
    }

    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.set_custom_font(font(kIpaGothic)));
    renderer.rasterize_glyph(U'漢', 24);
    auto bad = renderer.set_custom_font(Bytes{'t', 't', 'c', 'f', 1});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "failed to parse custom TrueType Collection font bytes");
    bad = renderer.set_custom_font(Bytes{1, 2, 3, 4});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().format_kind(), "ttf");
    EXPECT_EQ(bad.error().text(), "failed to parse custom TrueType/OpenType font bytes");
    // A failed replacement keeps the custom font and the glyphs made with it.
    EXPECT_TRUE(renderer.has_custom_font());
    EXPECT_EQ(renderer.glyph_cache_size(), 1u);
    EXPECT_FALSE(renderer.add_game_font(Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(renderer.has_game_fonts());
}

TEST(FontSet, FallbackOrder) {
    struct Case {
        const char* name;
        std::vector<const char*> game;
        const char* custom;
        std::vector<const char*> system;
        bool force;
        char32_t character;
        const char* expected;
    };
    constexpr char32_t kNobody = 0xE123;  // a private-use character none of the fonts has
    const std::vector<Case> cases = {
        {"game font first", {kDejaVu}, nullptr, {kIpaGothic}, false, U'A', "dejavu"},
        {"system when the game font lacks it", {kDejaVu}, nullptr, {kIpaGothic}, false, U'漢', "ipag"},
        {"custom before system", {kDejaVu}, kIpaPGothic, {kIpaGothic}, false, U'漢', "ipagp"},
        {"custom after game", {kDejaVu}, kIpaPGothic, {kIpaGothic}, false, U'A', "dejavu"},
        {"substitute is the first game font", {kDejaVu, kIpaGothic}, kIpaPGothic, {}, false, kNobody, "dejavu"},
        {"forced custom replaces the game fonts", {kDejaVu}, kIpaPGothic, {kIpaGothic}, true, U'A', "ipagp"},
        {"forced custom lacking it: system, not game", {kIpaPGothic}, kDejaVu, {kIpaGothic}, true, U'漢', "ipag"},
        {"forced custom lacking it everywhere: custom", {kIpaGothic}, kDejaVu, {}, true, U'漢', "dejavu"},
        {"force without a custom font", {kDejaVu}, nullptr, {kIpaGothic}, true, U'A', "dejavu"},
        {"substitute without game fonts: custom", {}, kIpaPGothic, {kDejaVu}, false, kNobody, "ipagp"},
        {"substitute from the system fonts", {}, nullptr, {kIpaGothic, kDejaVu}, false, kNobody, "ipag"},
        {"no fonts at all", {}, nullptr, {}, false, U'A', "none"},
    };
    for (const Case& c : cases) {
        TextRenderer renderer(24);
        for (const char* path : c.game) ASSERT_TRUE(renderer.add_game_font(font(path)));
        if (c.custom) {
            ASSERT_TRUE(renderer.set_custom_font(font(c.custom)));
        }
        for (const char* path : c.system) ASSERT_TRUE(renderer.add_system_font(font(path)));
        renderer.set_force_custom_font(c.force);
        EXPECT_EQ(font_name(renderer.select_font(c.character)), c.expected) << c.name;
    }
}

TEST(FontSet, AdvancesWithoutFonts) {
    const TextRenderer renderer(24);
    struct Case {
        char32_t c;
        std::uint32_t size;
        std::int32_t spacing;
        std::int32_t advance;
    };
    const std::vector<Case> cases = {
        {U'A', 24, 0, 12}, {U'A', 24, 3, 15}, {U'A', 8, 0, 4}, {U'A', 6, 0, 4}, {U'A', 2, 0, 4},
        {0x0410, 24, 0, 24}, {0xFF76, 24, 0, 12}, {U'漢', 24, 1, 25}, {U'漢', 100, 0, 72},
        {U' ', 24, 0, 24},  // the built-in space is a full cell
        {U'A', 24, std::numeric_limits<std::int32_t>::max(),
                            std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer.glyph_advance(c.c, c.size, c.spacing), c.advance)
            << std::hex << static_cast<std::uint32_t>(c.c) << std::dec << " size " << c.size;
    EXPECT_EQ(renderer.measure_text("#R", 24, 0), 24);
    EXPECT_EQ(renderer.measure_text("漢字", 0, 2), 52);
    EXPECT_EQ(renderer.measure_text("ab", 3, 0), 8);  // measured at 6, half-width at least 4
}

TEST(FontSet, AdvancesFromTrueTypeFonts) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(font(kDejaVu)));
    ASSERT_TRUE(renderer.add_system_font(font(kIpaGothic)));
    struct Case {
        char32_t c;
        std::uint32_t size;
        std::int32_t advance;
    };
    // DejaVu Sans: 2048 units per em, 'A' 1401 units, '1' 1303, space 651.
    const std::vector<Case> cases = {
        {U'A', 24, 17},  // 16.42 rounded up
        {U'1', 24, 16},  // 15.27
        {U' ', 24, 8},   // 7.63 rounded
        {U' ', 8, 3},    // 2.54 rounded
        {U' ', 4, 3},    // 1.27 rounded, raised to the floor of 3
        {U' ', 40, 13},  // 12.72 rounded
        {U'漢', 24, 24}, // full-width cells are the size, whatever the font says
        {U'漢', 13, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer.glyph_advance(c.c, c.size, 0), c.advance)
            << std::hex << static_cast<std::uint32_t>(c.c) << std::dec << " size " << c.size;
    EXPECT_EQ(renderer.measure_text("A 1", 24, 1), 17 + 8 + 16 + 3);
}

// Measuring remembers its answers; each change of the font set must be seen by the next measure.
TEST(FontSet, AdvancesFollowEveryFontChange) {
    TextRenderer renderer(24);
    EXPECT_EQ(renderer.glyph_advance(U'A', 24, 0), 12);  // built-in half-width cell
    ASSERT_TRUE(renderer.add_system_font(font(kIpaGothic)));
    const std::int32_t ipa = renderer.glyph_advance(U'A', 24, 0);
    ASSERT_TRUE(renderer.add_game_font(font(kDejaVu)));
    EXPECT_EQ(renderer.glyph_advance(U'A', 24, 0), 17);  // the game font comes first
    EXPECT_EQ(renderer.glyph_advance(U'A', 24, 2), 19);
    ASSERT_TRUE(renderer.set_custom_font(font(kIpaGothic)));
    renderer.set_force_custom_font(true);
    EXPECT_EQ(renderer.glyph_advance(U'A', 24, 0), ipa);
    renderer.set_force_custom_font(false);
    EXPECT_EQ(renderer.glyph_advance(U'A', 24, 0), 17);

    fixtures::MftDescription bitmap;
    bitmap.size = 16;
    bitmap.glyphs = {{0x83, 0xBF, {"#"}}};  // α
    EXPECT_EQ(renderer.glyph_advance(0x03B1, 24, 0), renderer.rasterize_glyph(0x03B1, 24)->advance);
    const std::int32_t outline_alpha = renderer.glyph_advance(0x03B1, 24, 0);
    ASSERT_TRUE(renderer.load_mft_font(fixtures::mft_file(bitmap)));
    EXPECT_EQ(renderer.glyph_advance(0x03B1, 24, 0), 24);
    EXPECT_NE(outline_alpha, 24);
}

TEST(FontSet, NarrowLettersOfCjkFonts) {
    auto ipag = font::parse_font_bytes(font(kIpaGothic));
    ASSERT_TRUE(ipag);
    // IPA Gothic draws Greek and Cyrillic in full-width cells; 'A' is half-width already.
    struct Case {
        char32_t c;
        std::optional<font::GlyphMetrics> metrics;
    };
    const std::vector<Case> cases = {
        {0x03B1, font::GlyphMetrics{1, 18}},  // α: ink 4..20 of a 24-pixel cell
        {0x0410, font::GlyphMetrics{1, 18}},  // А
        {0x00B0, std::nullopt},               // °: ink starts too far left
        {U'A', std::nullopt},                 // advance under 0.95 x size
        {U'漢', std::nullopt},                // ink too wide
        {0x3000, std::nullopt},               // no outline
    };
    for (const Case& c : cases) {
        const auto metrics = font::glyph_metrics(**ipag, c.c, 24, 24.0);
        ASSERT_EQ(metrics.has_value(), c.metrics.has_value()) << std::hex << std::uint32_t{c.c};
        if (metrics) {
            EXPECT_EQ(metrics->left_pad, c.metrics->left_pad);
            EXPECT_EQ(metrics->advance, c.metrics->advance);
        }
    }
}

// Measured widths are the widths drawn: the advance a line is wrapped with equals the glyph's
// own advance for every character, narrowed or not, in every font.
TEST(FontSet, MeasuredAdvanceEqualsDrawnAdvance) {
    const std::u32string characters =
        U"A1.,!?:;()[]~ éß×÷°±αβΩАбяЖ漢字「」。、ｱｶﾟ…　";
    for (const char* path : {kDejaVu, kIpaGothic, kIpaPGothic}) {
        TextRenderer renderer(24);
        ASSERT_TRUE(renderer.add_game_font(font(path)));
        for (std::uint32_t size : {8u, 12u, 24u, 40u, 72u}) {
            for (char32_t c : characters) {
                EXPECT_EQ(renderer.glyph_advance(c, size, 0), renderer.rasterize_glyph(c, size)->advance)
                    << path << " U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec
                    << " size " << size;
            }
        }
    }
    // With no font at all the built-in glyphs decide, and a bitmap font's cells are full-size
    // whatever the outline fonts say.
    fixtures::MftDescription bitmap;
    bitmap.size = 16;
    bitmap.glyphs = {{0x83, 0xBF, {"#"}}, {0x84, 0x40, {"#"}}};  // α and А
    TextRenderer with_bitmap(24);
    ASSERT_TRUE(with_bitmap.load_mft_font(fixtures::mft_file(bitmap)));
    ASSERT_TRUE(with_bitmap.add_game_font(font(kIpaGothic)));
    TextRenderer no_fonts(24);
    for (TextRenderer* renderer : {&no_fonts, &with_bitmap}) {
        for (std::uint32_t size : {8u, 24u}) {
            for (char32_t c : characters) {
                EXPECT_EQ(renderer->glyph_advance(c, size, 0), renderer->rasterize_glyph(c, size)->advance)
                    << (renderer == &with_bitmap ? "bitmap" : "no fonts") << " U+" << std::hex
                    << static_cast<std::uint32_t>(c) << std::dec << " size " << size;
            }
        }
    }
    EXPECT_EQ(with_bitmap.glyph_advance(0x03B1, 24, 0), 24);  // α from the bitmap font
    // б lies past the bitmap font's last cell, so IPA Gothic draws it, narrowed.
    EXPECT_LT(with_bitmap.glyph_advance(0x0431, 24, 0), 24);
    EXPECT_EQ(with_bitmap.glyph_advance(0x0431, 24, 0), with_bitmap.rasterize_glyph(0x0431, 24)->advance);

    // Greek alpha in IPA Gothic is narrowed to 18 pixels at size 24 when drawn; measuring used to
    // give the full 24 and wrapped lines too early.
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(font(kIpaGothic)));
    EXPECT_EQ(renderer.glyph_advance(0x03B1, 24, 0), 18);
    EXPECT_EQ(renderer.measure_text("ααα", 24, 1), 3 * 19);
}

TEST(FontSet, TextScale) {
    TextRenderer renderer(20);
    EXPECT_EQ(renderer.default_size(), 20u);
    EXPECT_EQ(TextRenderer(2).default_size(), 6u);
    EXPECT_EQ(TextRenderer(200).default_size(), 72u);

    struct Case {
        float given;
        float stored;
    };
    const std::vector<Case> cases = {
        {5.0f, 2.0f}, {0.1f, 0.75f}, {1.5f, 1.5f}, {std::nanf(""), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {-std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        renderer.set_text_scale(c.given);
        EXPECT_EQ(renderer.text_scale(), c.stored) << c.given;
    }

    renderer.set_text_scale(1.5f);
    EXPECT_EQ(renderer.measure_text("A", 0, 0), 15);   // default 20 scaled to 30, half-width 15
    EXPECT_EQ(renderer.measure_text("漢", 60, 0), 72); // scaled past the largest size
    renderer.set_text_scale(0.75f);
    EXPECT_EQ(renderer.measure_text("漢", 7, 0), 6);   // 5.25 raised to the smallest size

    // Changes empty the glyph cache; a change within 0.0001 is no change at all.
    renderer.rasterize_glyph(U'A', 20);
    renderer.set_text_scale(0.75005f);
    EXPECT_EQ(renderer.text_scale(), 0.75f);
    EXPECT_EQ(renderer.glyph_cache_size(), 1u);
    renderer.set_text_scale(1.0f);
    EXPECT_EQ(renderer.glyph_cache_size(), 0u);
}

TEST(GlyphCache, HitsLimitAndInvalidation) {
    TextRenderer renderer(24);
    const auto first = renderer.rasterize_glyph(U'A', 24);
    EXPECT_EQ(renderer.rasterize_glyph(U'A', 24), first);
    EXPECT_EQ(renderer.rasterize_glyph(U'A', 200), renderer.rasterize_glyph(U'A', 72));  // size clamp
    EXPECT_EQ(renderer.glyph_cache_size(), 2u);

    renderer.clear_glyph_caches();
    for (char32_t c = 0x4E00; c < 0x4E00 + TextRenderer::kGlyphCacheLimit; ++c)
        renderer.rasterize_glyph(c, 16);
    EXPECT_EQ(renderer.glyph_cache_size(), TextRenderer::kGlyphCacheLimit);
    renderer.rasterize_glyph(U'A', 16);  // the 2049th distinct pair
    EXPECT_EQ(renderer.glyph_cache_size(), 1u);

    // Every change of the font set drops the glyphs made with the old one.
    const auto refill_then = [&](auto change) {
        renderer.rasterize_glyph(U'B', 16);
        change();
        return renderer.glyph_cache_size();
    };
    EXPECT_EQ(refill_then([&] { ASSERT_TRUE(renderer.add_game_font(font(kDejaVu))); }), 0u);
    EXPECT_EQ(refill_then([&] { ASSERT_TRUE(renderer.add_system_font(font(kIpaGothic))); }), 0u);
    EXPECT_EQ(refill_then([&] { ASSERT_TRUE(renderer.set_custom_font(font(kIpaPGothic))); }), 0u);
    EXPECT_EQ(refill_then([&] { renderer.set_force_custom_font(true); }), 0u);
    EXPECT_EQ(refill_then([&] { renderer.set_force_custom_font(true); }), 1u);
    EXPECT_EQ(refill_then([&] { ASSERT_TRUE(renderer.set_custom_font(std::nullopt)); }), 0u);
    EXPECT_FALSE(renderer.has_custom_font());
    EXPECT_EQ(refill_then([&] { renderer.install_mft_font(*MftFont::parse(fixtures::mft_file({}))); }), 0u);
    EXPECT_EQ(refill_then([&] { renderer.release_caches(); }), 0u);
}

std::vector<std::uint8_t> pattern_rows(const GlyphBitmap& glyph) {
    std::vector<std::uint8_t> rows;
    for (std::uint32_t r = 0; r < glyph.height; ++r) {
        std::uint8_t bits = 0;
        for (std::uint32_t c = 0; c < glyph.width && c < 8; ++c)
            if (glyph.coverage[r * glyph.width + c]) bits |= 0x80 >> c;
        rows.push_back(bits);
    }
    return rows;
}

TEST(BuiltinGlyphs, PatternsAndCellSizes) {
    TextRenderer renderer(24);
    struct Case {
        char32_t c;
        std::uint32_t size;
        std::uint32_t width;
    };
    const std::vector<Case> cases = {
        {U'1', 16, 8}, {0xFF11, 16, 16}, {U'E', 24, 12}, {U'e', 6, 4}, {U'Z', 24, 12},
        {0x3001, 24, 24}, {0x30FB, 10, 10}, {0xFF76, 24, 12}, {0x0410, 24, 24}, {U'漢', 30, 30},
        {U' ', 24, 24}, {0x3000, 24, 24}, {U'A', 2, 4},
    };
    for (const Case& c : cases) {
        const auto glyph = renderer.rasterize_glyph(c.c, c.size);
        const std::uint32_t size = std::max(c.size, 4u);
        EXPECT_EQ(glyph->width, c.width) << std::hex << std::uint32_t{c.c};
        EXPECT_EQ(glyph->height, size);
        EXPECT_EQ(glyph->advance, static_cast<std::int32_t>(c.width));
        EXPECT_EQ(glyph->coverage.size(), std::size_t{glyph->width} * glyph->height);
    }

    // '1' at 16 pixels: 8 wide, each pattern row drawn twice.
    const auto one = renderer.rasterize_glyph(U'1', 16);
    const std::vector<std::uint8_t> doubled = {0x18, 0x18, 0x38, 0x38, 0x18, 0x18, 0x18, 0x18,
                                               0x18, 0x18, 0x18, 0x18, 0x7E, 0x7E, 0x00, 0x00};
    EXPECT_EQ(pattern_rows(*one), doubled);
    const auto space = renderer.rasterize_glyph(U' ', 24);
    EXPECT_EQ(std::count(space->coverage.begin(), space->coverage.end(), 0), 24 * 24);

    // Characters without a pattern of their own get one derived from the code point.
    const auto kanji = renderer.rasterize_glyph(0x4E00, 8);
    EXPECT_EQ(pattern_rows(*kanji),
              (std::vector<std::uint8_t>{0x3E, 0x4A, 0x02, 0x3A, 0x70, 0x28, 0x60, 0x00}));
}

TEST(BuiltinGlyphs, PatternScaling) {
    const std::array<std::uint8_t, 8> checker = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    const auto coverage = font::glyph_from_pattern(checker, 4, 3);
    // Columns take pattern bits 7, 5, 3, 1; rows take pattern rows 0, 2, 5.
    const std::vector<std::uint8_t> expected = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(coverage, expected);
    EXPECT_TRUE(font::glyph_from_pattern(checker, 0, 5).empty());
}

struct InkBox {
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t top = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = -1;  // exclusive
    std::int32_t bottom = -1;
};

InkBox ink_box(const GlyphBitmap& glyph) {
    InkBox box;
    for (std::uint32_t r = 0; r < glyph.height; ++r) {
        for (std::uint32_t c = 0; c < glyph.width; ++c) {
            if (!glyph.coverage[r * glyph.width + c]) continue;
            box.left = std::min<std::int32_t>(box.left, c);
            box.top = std::min<std::int32_t>(box.top, r);
            box.right = std::max<std::int32_t>(box.right, c + 1);
            box.bottom = std::max<std::int32_t>(box.bottom, r + 1);
        }
    }
    return box;
}

// Cell sizes and where the ink sits, worked out from each font's units (2048 per em, so a
// 24-pixel size scales by 24/2048) with the placement rules; anti-aliased values are not
// compared, only which pixels carry ink.
TEST(OutlineGlyphs, CellsAndInkPlacement) {
    struct Case {
        const char* font;
        char32_t c;
        std::uint32_t width, height;
        std::int32_t advance;
        InkBox ink;  // all -1/max when the cell is empty
    };
    const InkBox kEmpty;
    const std::vector<Case> cases = {
        // 漢 in IPA Gothic: box 96..1945 x -166..1700 -> ink 22x22 at (1, 1).
        {kIpaGothic, U'漢', 24, 24, 24, {1, 1, 23, 23}},
        // α narrowed: pad 1, ink 16 wide, cell as wide as its 18-pixel advance.
        {kIpaGothic, 0x03B1, 18, 24, 18, {1, 0, 17, 0}},
        // 「 in the proportional face: 13.7 pixels of advance, so its ink moves right by 10.
        {kIpaPGothic, U'「', 24, 24, 24, {15, 1, 22, 19}},
        {kIpaGothic, U'「', 24, 24, 24, {15, 1, 23, 19}},
        // 'A' in DejaVu Sans: ink 17x18 on a baseline at 20.64, so 3 rows down.
        {kDejaVu, U'A', 17, 24, 17, {0, 3, 17, 21}},
        {kDejaVu, U' ', 8, 24, 8, kEmpty},
        {kIpaGothic, 0x3000, 24, 24, 24, kEmpty},
    };
    for (const Case& c : cases) {
        TextRenderer renderer(24);
        ASSERT_TRUE(renderer.add_game_font(font(c.font)));
        const auto glyph = renderer.rasterize_glyph(c.c, 24);
        const std::string label = std::string(c.font) + " U+" + std::to_string(c.c);
        EXPECT_EQ(glyph->width, c.width) << label;
        EXPECT_EQ(glyph->height, c.height) << label;
        EXPECT_EQ(glyph->advance, c.advance) << label;
        ASSERT_EQ(glyph->coverage.size(), std::size_t{glyph->width} * glyph->height) << label;
        const InkBox ink = ink_box(*glyph);
        if (c.ink.right < 0) {
            EXPECT_EQ(ink.right, -1) << label;
            continue;
        }
        // Ink never leaves the box the rules give, and fills it to within a pixel (edge pixels
        // that the outline barely touches may stay empty).
        EXPECT_GE(ink.left, c.ink.left) << label;
        EXPECT_LE(ink.left, c.ink.left + 1) << label;
        EXPECT_LE(ink.right, c.ink.right) << label;
        EXPECT_GE(ink.right, c.ink.right - 1) << label;
        if (c.ink.bottom > 0) {
            EXPECT_GE(ink.top, c.ink.top) << label;
            EXPECT_LE(ink.top, c.ink.top + 1) << label;
            EXPECT_LE(ink.bottom, c.ink.bottom) << label;
            EXPECT_GE(ink.bottom, c.ink.bottom - 1) << label;
        }
    }
}

TEST(OutlineGlyphs, CellsStayWithinTheLimit) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(font(kIpaGothic)));
    for (char32_t c : std::u32string(U"漢Wgjy「」…")) {
        for (std::uint32_t size : {4u, 72u, 500u}) {
            const auto glyph = renderer.rasterize_glyph(c, size);
            EXPECT_LE(glyph->width, font::kMaxCellSize);
            EXPECT_LE(glyph->height, font::kMaxCellSize);
            EXPECT_GE(glyph->height, std::clamp(size, 4u, 72u));
            EXPECT_EQ(glyph->coverage.size(), std::size_t{glyph->width} * glyph->height);
        }
    }
}

TEST(BitmapFontGlyphs, ScaledByNearestNeighbourAndBypassedWhenForced) {
    fixtures::MftDescription description;
    description.size = 24;
    fixtures::MftGlyph glyph;  // あ (Shift_JIS 82 A0)
    for (int r = 0; r < 24; ++r) {
        std::string row;
        for (int c = 0; c < 24; ++c) row.push_back(((r % 2 == 0) && (c % 2 == 0)) || r == 23 ? '#' : '.');
        glyph.rows.push_back(row);
    }
    description.glyphs.push_back(glyph);
    auto parsed = MftFont::parse(fixtures::mft_file(description));
    ASSERT_TRUE(parsed);
    const auto source = parsed->glyph(0x82, 0xA0);
    ASSERT_TRUE(source);

    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.load_mft_font(fixtures::mft_file(description)));
    ASSERT_TRUE(renderer.add_game_font(font(kIpaGothic)));

    const auto same = renderer.rasterize_glyph(U'あ', 24);
    EXPECT_EQ(same->coverage, *source);
    EXPECT_EQ(same->advance, 24);

    // At 12 pixels every second row and column is taken: the full-ink even rows and columns.
    const auto half = renderer.rasterize_glyph(U'あ', 12);
    ASSERT_EQ(half->width, 12u);
    ASSERT_EQ(half->height, 12u);
    EXPECT_EQ(half->advance, 12);
    for (std::uint32_t r = 0; r < 12; ++r)
        for (std::uint32_t c = 0; c < 12; ++c)
            EXPECT_EQ(half->coverage[r * 12 + c], (*source)[(r * 2) * 24 + c * 2]) << r << "," << c;
    EXPECT_EQ(std::count(half->coverage.begin(), half->coverage.end(), 0), 0);

    // Single-byte characters and pairs the bitmap font lacks come from the outline fonts.
    EXPECT_EQ(renderer.rasterize_glyph(U'A', 24)->advance, 12);
    EXPECT_NE(renderer.rasterize_glyph(U'い', 24)->coverage, same->coverage);

    // A forced custom font bypasses the bitmap font.
    ASSERT_TRUE(renderer.set_custom_font(font(kIpaGothic)));
    renderer.set_force_custom_font(true);
    EXPECT_NE(renderer.rasterize_glyph(U'あ', 24)->coverage, *source);

    // A broken bitmap font leaves the installed one alone.
    renderer.set_force_custom_font(false);
    auto bad = renderer.load_mft_font(fixtures::mft_header("999", '8'));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().format_kind(), "mft");
    EXPECT_EQ(renderer.rasterize_glyph(U'あ', 24)->coverage, *source);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Small fonts made for the test, whose units land on whole pixels: with 1000 units per em,
// ascent 800 and descent -200, one unit is size / 1000 pixels.
fixtures::TtfDescription box_font() {
    fixtures::TtfDescription font;
    font.glyphs = {
        {U'A', 700, {fixtures::ttf_box(100, 0, 600, 700)}},
        {U'「', 400, {fixtures::ttf_box(100, 100, 300, 800)}},       // proportional bracket
        {0x0430, 1000, {fixtures::ttf_box(300, 0, 700, 500)}},      // full-width Cyrillic а
        {U'1', 1000, {fixtures::ttf_box(300, 0, 700, 700)}},        // full-width digit
        {U'漢', 1000, {fixtures::ttf_box(50, -100, 950, 800)}},
        {U' ', 250, {}},
        {U'W', 30000, {fixtures::ttf_box(-30000, -30000, 30000, 30000)}},  // absurdly large
    };
    return font;
}

std::vector<std::string> ink_rows(const GlyphBitmap& glyph) {
    std::vector<std::string> rows;
    for (std::uint32_t r = 0; r < glyph.height; ++r) {
        std::string row;
        for (std::uint32_t c = 0; c < glyph.width; ++c) {
            const std::uint8_t v = glyph.coverage[r * glyph.width + c];
            row.push_back(v == 255 ? '#' : v == 0 ? '.' : '+');
        }
        rows.push_back(row);
    }
    return rows;
}

// Pixel-aligned boxes have no partial pixels, so the cells can be compared exactly.
TEST(OutlineGlyphs, PixelAlignedPlacement) {
    TextRenderer renderer(20);
    ASSERT_TRUE(renderer.add_game_font(fixtures::ttf_file(box_font())));

    struct Case {
        char32_t c;
        std::uint32_t width;
        std::int32_t advance;
        std::int32_t left, top, right, bottom;  // the solid ink rectangle in the cell
    };
    const std::vector<Case> cases = {
        // 'A' at 20: ink 2..12 x -14..0 around the baseline at 16, so rows 2..16.
        {U'A', 14, 14, 2, 2, 12, 16},
        // The bracket's advance is 8 of 20 pixels: its ink moves right by 12, from 2 to 14.
        {U'「', 20, 20, 14, 0, 18, 14},
        // Full-width а and 1 get a proportional cell: ink 8 wide, pad 1, advance 10.
        {0x0430, 10, 10, 1, 6, 9, 16},
        {U'1', 10, 10, 1, 2, 9, 16},
        // The kanji's ink is 18 x 18 and starts at column 1, row 0 (16 - 16 rounded).
        {U'漢', 20, 20, 1, 0, 19, 18},
    };
    for (const Case& c : cases) {
        const auto glyph = renderer.rasterize_glyph(c.c, 20);
        const std::string label = "U+" + std::to_string(c.c);
        EXPECT_EQ(glyph->width, c.width) << label;
        EXPECT_EQ(glyph->advance, c.advance) << label;
        EXPECT_EQ(renderer.glyph_advance(c.c, 20, 0), c.advance) << label;
        std::vector<std::string> expected;
        for (std::uint32_t r = 0; r < glyph->height; ++r) {
            std::string row;
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(glyph->width); ++x) {
                const bool ink = x >= c.left && x < c.right && static_cast<std::int32_t>(r) >= c.top &&
                                 static_cast<std::int32_t>(r) < c.bottom;
                row.push_back(ink ? '#' : '.');
            }
            expected.push_back(row);
        }
        EXPECT_EQ(ink_rows(*glyph), expected) << label;
    }

    // A space has no outline: an empty cell as wide as its advance.
    const auto space = renderer.rasterize_glyph(U' ', 20);
    EXPECT_EQ(space->width, 5u);
    EXPECT_EQ(space->advance, 5);
    EXPECT_EQ(std::count(space->coverage.begin(), space->coverage.end(), 0), 5 * 20);

    // An outline far larger than any cell is cut at the 144-pixel limit.
    const auto huge = renderer.rasterize_glyph(U'W', 72);
    EXPECT_EQ(huge->width, font::kMaxCellSize);
    EXPECT_EQ(huge->height, font::kMaxCellSize);
    EXPECT_EQ(huge->advance, 144);
    EXPECT_EQ(std::count(huge->coverage.begin(), huge->coverage.end(), 0), 0);
}

// Anti-aliased edges: a pixel covered by a fraction v of ink holds round(v x 255). At size 20 a
// unit is 0.02 pixels: a box from 0.26 to 2 pixels leaves 0.74 of column 0 (189), and a right
// triangle with 2-pixel legs cuts two pixels in half (128, rounded half up).
TEST(OutlineGlyphs, CoverageIsTheInkFractionRounded) {
    fixtures::TtfDescription description;
    description.glyphs = {{0x4E00, 1000,
                           {fixtures::ttf_box(13, 0, 100, 100), {{150, 0}, {150, 100}, {250, 0}}}}};
    TextRenderer renderer(20);
    ASSERT_TRUE(renderer.add_game_font(fixtures::ttf_file(description)));
    const auto glyph = renderer.rasterize_glyph(0x4E00, 20);
    ASSERT_EQ(glyph->width, 20u);
    ASSERT_EQ(glyph->height, 20u);
    // The baseline sits at row 16 (ascent 800 x 0.02), so the 2-pixel-high ink takes rows 14, 15.
    std::vector<std::vector<int>> expected(20, std::vector<int>(20, 0));
    expected[14] = {189, 255, 0, 128, 0};
    expected[15] = {189, 255, 0, 255, 128};
    for (auto& row : expected) row.resize(20, 0);
    std::vector<std::vector<int>> actual(20);
    for (std::uint32_t r = 0; r < 20; ++r)
        for (std::uint32_t c = 0; c < 20; ++c) actual[r].push_back(glyph->coverage[r * 20 + c]);
    EXPECT_EQ(actual, expected);
}

// A face whose ascent does not lie above its descent has no scale to offer: its glyphs fall
// back to the built-in widths and draw no ink, instead of dividing by zero or flipping over.
TEST(OutlineGlyphs, DegenerateVerticalMetrics) {
    for (std::int16_t descender : {std::int16_t{0}, std::int16_t{100}}) {
        fixtures::TtfDescription description = box_font();
        description.ascender = 0;
        description.descender = descender;
        TextRenderer renderer(20);
        ASSERT_TRUE(renderer.add_game_font(fixtures::ttf_file(description)));
        EXPECT_EQ(renderer.glyph_advance(U'A', 20, 0), 10);
        EXPECT_EQ(renderer.glyph_advance(0x0430, 20, 0), 20);
        EXPECT_EQ(renderer.glyph_advance(U'漢', 20, 0), 20);
        for (char32_t c : std::u32string(U"A漢\u0430W")) {
            const auto glyph = renderer.rasterize_glyph(c, 20);
            EXPECT_EQ(glyph->advance, renderer.glyph_advance(c, 20, 0));
            EXPECT_EQ(glyph->height, 20u);
            EXPECT_LE(glyph->width, 20u);
            EXPECT_EQ(std::count(glyph->coverage.begin(), glyph->coverage.end(), 0),
                      static_cast<std::ptrdiff_t>(glyph->coverage.size()));
        }
    }
}

}  // namespace
}  // namespace corvale
