/*
 * Tests the path of laid-out text from recording to JSON. Blocks of text with glyph boxes are
 * recorded into a LayoutCapture, which trims and filters them. The capture is published to a
 * LayoutSnapshot, which numbers changes in content and hands out a JSON document through
 * copy_json. A TextRenderer collects a capture between begin_layout_frame and take_layout_capture,
 * and the caller then publishes it. Most tests enter at one of these stages directly, so trimming,
 * numbering, serialising and the frame lifecycle are checked apart from each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/text/font.hpp"
#include "corvale/text/layout_snapshot.hpp"

namespace corvale {
namespace {

// s and e are a half-open range of UTF-8 byte offsets into the block's text, not character
// indices: a lone "漢" is box(0, 3). The initialiser depends on the field order s, e, x, y, w, h.
GlyphCluster box(std::uint32_t s, std::uint32_t e, float x = 0, float y = 0, float w = 10, float h = 10) {
    return GlyphCluster{s, e, x, y, w, h};
}

// Calls copy_json twice: a null buffer asks for the length, then a buffer of that size plus one
// for the terminating zero receives the document. Nothing to show, or an error code, gives an
// empty string. The two calls must see the same publication, so use this only while no other
// thread publishes.
std::string json_of(LayoutSnapshot& snapshot) {
    const std::int32_t length = snapshot.copy_json(nullptr, nullptr, 0);
    if (length <= 0) return {};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length) + 1);
    EXPECT_EQ(snapshot.copy_json(nullptr, buffer.data(), buffer.size()), length);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

// Fills the blocks directly instead of through record, so no trimming or filtering happens and a
// test can publish values that record would drop, such as an infinite height.
LayoutCapture capture_of(std::vector<LayoutBlock> blocks, std::uint32_t w = 800, std::uint32_t h = 600) {
    LayoutCapture capture;
    capture.blocks = std::move(blocks);
    capture.canvas_width = w;
    capture.canvas_height = h;
    return capture;
}

TEST(LayoutCapture, TextAndIdAreCutAtCharacterBoundaries) {
    LayoutCapture capture;
    capture.record("a", TextRole::Dialogue, WritingMode::Ltr, std::string(8193, 'x'), {box(0, 1)});
    // The limit is 8192 bytes of text. The cluster 0..1 lies within what is left, so the block
    // survives the cut.
    ASSERT_EQ(capture.blocks.size(), 1u);
    EXPECT_EQ(capture.blocks[0].text.size(), 8192u);

    // "漢" is three bytes; placed at 8190..8192 its last byte would be the 8193rd.
    capture.record("b", TextRole::Dialogue, WritingMode::Ltr, std::string(8190, 'x') + "漢", {box(0, 1)});
    ASSERT_EQ(capture.blocks.size(), 2u);
    EXPECT_EQ(capture.blocks[1].text, std::string(8190, 'x'));

    // 62 + 2 bytes fill the 64-byte id limit exactly, so é stays whole and only the z is cut.
    std::string long_id = std::string(62, 'i') + "é" + "z";  // é occupies bytes 62..63
    capture.record(long_id, TextRole::Choice, WritingMode::Ltr, "t", {box(0, 1)});
    EXPECT_EQ(capture.blocks[2].block_id, std::string(62, 'i') + "é");
    long_id = std::string(63, 'i') + "é";  // é would straddle the 64-byte limit
    capture.record(long_id, TextRole::Choice, WritingMode::Ltr, "t", {box(0, 1)});
    EXPECT_EQ(capture.blocks[3].block_id, std::string(63, 'i'));
}

TEST(LayoutCapture, ClustersOutsideTheTextAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LayoutCapture capture;
    // In "a漢b" the bytes are a = 0, 漢 = 1..3, b = 4, so the length is 5. Dropped are 1..1 (empty),
    // 4..6 (past the end), 2..4 (starts inside 漢), the NaN x and the infinite y. Kept are 0..1 and
    // 1..4, whose width of 0.25 is raised to 1.
    capture.record("d", TextRole::Dialogue, WritingMode::Ltr, "a漢b",
                   {box(0, 1), box(1, 1), box(4, 6), box(2, 4), box(1, 4, nan), box(1, 4, 0, 0, 0.25f, 3),
                    box(4, 5, 0, std::numeric_limits<float>::infinity())});
    ASSERT_EQ(capture.blocks.size(), 1u);
    const auto& clusters = capture.blocks[0].clusters;
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].e, 1u);
    EXPECT_EQ(clusters[1].s, 1u);
    EXPECT_EQ(clusters[1].e, 4u);
    EXPECT_EQ(clusters[1].w, 1.0f);
    EXPECT_EQ(clusters[1].h, 3.0f);

    // Nothing usable: no block.
    capture.record("e", TextRole::Dialogue, WritingMode::Ltr, "ab", {box(1, 1)});
    capture.record("f", TextRole::Dialogue, WritingMode::Ltr, "", {box(0, 1)});
    capture.record("g", TextRole::Dialogue, WritingMode::Ltr, "ab", {});
    EXPECT_EQ(capture.blocks.size(), 1u);

    // Only the first 2048 clusters are looked at.
    std::vector<GlyphCluster> many(3000, box(1, 2));
    // The list has 3000 entries, the rest of them identical. Exactly 2048 remain, which also shows
    // that repeated clusters are not merged.
    many.front() = box(0, 1);
    capture.record("h", TextRole::Dialogue, WritingMode::Ltr, "ab", std::move(many));
    EXPECT_EQ(capture.blocks.back().clusters.size(), 2048u);
}

TEST(LayoutCapture, SameIdReplacesInPlaceAndBlocksAreCapped) {
    LayoutCapture capture;
    capture.record("speaker-0", TextRole::Speaker, WritingMode::Ltr, "old", {box(0, 3)});
    capture.record("dialogue-0", TextRole::Dialogue, WritingMode::Ltr, "line", {box(0, 4)});
    // Recording an id again swaps text, writing mode and clusters but keeps the block's position,
    // so the speaker stays ahead of the dialogue.
    capture.record("speaker-0", TextRole::Speaker, WritingMode::VerticalRl, "new", {box(0, 1), box(1, 3)});
    ASSERT_EQ(capture.blocks.size(), 2u);
    EXPECT_EQ(capture.blocks[0].block_id, "speaker-0");
    EXPECT_EQ(capture.blocks[0].text, "new");
    EXPECT_EQ(capture.blocks[0].writing_mode, WritingMode::VerticalRl);
    EXPECT_EQ(capture.blocks[0].clusters.size(), 2u);

    // Two blocks exist already, so of the 70 choices the first 62 (0 to 61) reach the cap of 64
    // and the later ones are ignored rather than pushing out older blocks.
    for (int i = 0; i < 70; ++i)
        capture.record("choice-" + std::to_string(i), TextRole::Choice, WritingMode::Ltr, "c", {box(0, 1)});
    EXPECT_EQ(capture.blocks.size(), 64u);
    EXPECT_EQ(capture.blocks.back().block_id, "choice-61");
    // Replacing an existing id still works when the capture is full, because it adds no block.
    capture.record("dialogue-0", TextRole::Dialogue, WritingMode::Ltr, "replaced", {box(0, 8)});
    EXPECT_EQ(capture.blocks[1].text, "replaced");
}

// update_sequence returns the sequence number and whether there is content now. Coordinates count
// as they are written, rounded to tenths: 10.04 becomes 10.0 and leaves the number at 1, while
// 10.1 raises it to 2.
TEST(LayoutSnapshot, SequenceFollowsContentAtTenths) {
    LayoutSnapshot snapshot;
    EXPECT_EQ(snapshot.update_sequence(), (std::pair<std::uint64_t, bool>{0, false}));

    const auto block_at = [](float x) {
        return LayoutBlock{"dialogue-0", "A", {box(0, 1, x, 5, 12, 24)}, TextRole::Dialogue, WritingMode::Ltr};
    };
    snapshot.publish(capture_of({block_at(10.0f)}));
    EXPECT_EQ(snapshot.update_sequence(), (std::pair<std::uint64_t, bool>{1, true}));
    snapshot.publish(capture_of({block_at(10.0f)}));
    EXPECT_EQ(snapshot.update_sequence().first, 1u);
    snapshot.publish(capture_of({block_at(10.04f)}));
    EXPECT_EQ(snapshot.update_sequence().first, 1u);
    snapshot.publish(capture_of({block_at(10.1f)}));
    EXPECT_EQ(snapshot.update_sequence().first, 2u);

    // Content to nothing counts once; a zero-width canvas is nothing even with blocks.
    snapshot.publish(capture_of({block_at(10.1f)}, 0, 600));
    EXPECT_EQ(snapshot.update_sequence(), (std::pair<std::uint64_t, bool>{3, false}));
    snapshot.publish(capture_of({}));
    EXPECT_EQ(snapshot.update_sequence(), (std::pair<std::uint64_t, bool>{3, false}));
    // The same block that was shown as number 2 gets number 4 on its return: the comparison is
    // with the last state, not with earlier ones.
    snapshot.publish(capture_of({block_at(10.1f)}));
    EXPECT_EQ(snapshot.update_sequence(), (std::pair<std::uint64_t, bool>{4, true}));
}

TEST(LayoutSnapshot, CopyReturnCodes) {
    LayoutSnapshot snapshot;
    std::uint64_t sequence = 99;
    // Filled with x so that the terminator written for an empty snapshot can be seen.
    std::uint8_t small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(snapshot.copy_json(&sequence, small, sizeof small), 0);
    EXPECT_EQ(sequence, 0u);
    EXPECT_EQ(small[0], 0);

    snapshot.publish(capture_of({LayoutBlock{"speaker-0", "Mio", {box(0, 3, 20, 400, 36, 24)},
                                             TextRole::Speaker, WritingMode::Ltr}}));
    // A null buffer is a length query; the sequence is still reported.
    const std::int32_t length = snapshot.copy_json(&sequence, nullptr, 0);
    EXPECT_EQ(sequence, 1u);
    ASSERT_GT(length, 0);

    std::vector<std::uint8_t> exact(static_cast<std::size_t>(length), 'x');
    // The length excludes the terminating zero, so a buffer of exactly that size is one byte
    // short. The result is -2 and the buffer becomes an empty string instead of holding a cut
    // document.
    EXPECT_EQ(snapshot.copy_json(nullptr, exact.data(), exact.size()), -2);
    EXPECT_EQ(exact[0], 0);
    // With a size of 0 it is the non-null pointer that makes this a failed copy and not a length
    // query.
    EXPECT_EQ(snapshot.copy_json(nullptr, exact.data(), 0), -2);

    std::vector<std::uint8_t> enough(static_cast<std::size_t>(length) + 1, 'x');
    EXPECT_EQ(snapshot.copy_json(nullptr, enough.data(), enough.size()), length);
    EXPECT_EQ(enough.back(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(enough.data())),
              "{\"schema\":1,\"sequence\":1,\"canvas_width\":800,\"canvas_height\":600,\"blocks\":["
              "{\"block_id\":\"speaker-0\",\"role\":\"speaker\",\"writing_mode\":\"ltr\","
              "\"utf8_text\":\"Mio\",\"clusters\":[{\"s\":0,\"e\":3,\"x\":20.0,\"y\":400.0,"
              "\"w\":36.0,\"h\":24.0}]}]}");
}

TEST(LayoutSnapshot, DocumentBytes) {
    LayoutSnapshot snapshot;
    const float inf = std::numeric_limits<float>::infinity();
    // Blocks straight from a capture: the snapshot writes whatever it is given.
    snapshot.publish(capture_of(
        {LayoutBlock{"dialogue-0", "\t\"x\x1F\\/é\x7F\n", {box(0, 1, 12.04f, 12.05f, -0.04f, inf), box(1, 2, -3.25f, 1e9f, 0.96f, 24.5f)},
                     TextRole::Dialogue, WritingMode::Ltr},
         LayoutBlock{"choice-1", "縦", {box(0, 3, 770, 0, 24, 25)}, TextRole::Choice, WritingMode::VerticalRl},
         LayoutBlock{"ui", "u", {box(0, 1)}, TextRole::Ui, WritingMode::Rtl}},
        1280, 720));
    // Numbers have one decimal, with halves rounded away from zero: -3.25 gives -3.3. -0.04 gives
    // 0.0 without a sign, and infinity is written as 0.0 because JSON has no form for it. Control
    // characters below 0x20, the quote and the backslash are escaped; the slash, 0x7F and é pass
    // through unchanged.
    EXPECT_EQ(json_of(snapshot),
              "{\"schema\":1,\"sequence\":1,\"canvas_width\":1280,\"canvas_height\":720,\"blocks\":["
              "{\"block_id\":\"dialogue-0\",\"role\":\"dialogue\",\"writing_mode\":\"ltr\","
              "\"utf8_text\":\"\\t\\\"x\\u001f\\\\/é\x7F\\n\",\"clusters\":["
              "{\"s\":0,\"e\":1,\"x\":12.0,\"y\":12.1,\"w\":0.0,\"h\":0.0},"
              "{\"s\":1,\"e\":2,\"x\":-3.3,\"y\":1000000000.0,\"w\":1.0,\"h\":24.5}]},"
              "{\"block_id\":\"choice-1\",\"role\":\"choice\",\"writing_mode\":\"vertical_rl\","
              "\"utf8_text\":\"縦\",\"clusters\":[{\"s\":0,\"e\":3,\"x\":770.0,\"y\":0.0,\"w\":24.0,\"h\":25.0}]},"
              "{\"block_id\":\"ui\",\"role\":\"ui\",\"writing_mode\":\"rtl\",\"utf8_text\":\"u\","
              "\"clusters\":[{\"s\":0,\"e\":1,\"x\":0.0,\"y\":0.0,\"w\":10.0,\"h\":10.0}]}]}");
}

TEST(LayoutSnapshot, LargeDocumentsStopAtABlockBoundary) {
    LayoutCapture capture;
    capture.canvas_width = 800;
    capture.canvas_height = 600;
    for (int i = 0; i < 64; ++i) {
        std::string text(2048, 'a');
        std::vector<GlyphCluster> clusters;
        // Each cluster takes more than 50 bytes of JSON, so a block exceeds 100 KB and all 64
        // together would be several megabytes.
        for (std::uint32_t c = 0; c < 2048; ++c) clusters.push_back(box(c, c + 1, 1000.25f, 1000.25f, 24, 24));
        capture.record("block-" + std::to_string(i), TextRole::Dialogue, WritingMode::Ltr, text, clusters);
    }
    LayoutSnapshot snapshot;
    snapshot.publish(std::move(capture));
    const std::string json = json_of(snapshot);
    EXPECT_LE(json.size(), LayoutSnapshot::kMaxDocumentBytes);
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    const auto& blocks = parsed["blocks"];
    ASSERT_GE(blocks.size(), 1u);
    EXPECT_LT(blocks.size(), 64u);
    // The last block written still has all its clusters: a block goes in whole or not at all.
    EXPECT_EQ(blocks.back()["clusters"].size(), 2048u);
    // The next block would not have fitted.
    EXPECT_GT(json.size() + json.size() / blocks.size(), LayoutSnapshot::kMaxDocumentBytes);
}

// The engine publishes while a host thread copies: every copy is a whole document of one
// publication, and the sequence a reader sees never goes back.
TEST(LayoutSnapshot, PublishAndCopyFromTwoThreads) {
    LayoutSnapshot snapshot;
    std::thread engine([&snapshot] {
        for (int frame = 0; frame < 2000; ++frame) {
            LayoutCapture capture;
            capture.canvas_width = 800;
            capture.canvas_height = 600;
            // Text and x change on every third frame, so 2000 frames hold 667 different contents
            // (0 to 666).
            const std::string text = "frame " + std::to_string(frame / 3);
            capture.record("dialogue-0", TextRole::Dialogue, WritingMode::Ltr, text,
                           {box(0, static_cast<std::uint32_t>(text.size()), static_cast<float>(frame / 3))});
            snapshot.publish(std::move(capture));
        }
    });
    std::uint64_t last = 0;
    std::vector<std::uint8_t> buffer(4096);
    for (int copy = 0; copy < 2000; ++copy) {
        std::uint64_t sequence = 0;
        const std::int32_t length = snapshot.copy_json(&sequence, buffer.data(), buffer.size());
        ASSERT_GE(length, 0);
        // Equal numbers are expected, since the reader may copy the same content several times.
        EXPECT_GE(sequence, last);
        last = sequence;
        // Length 0 means the engine thread has not published yet, so there is no document to
        // parse.
        if (length == 0) continue;
        const auto parsed = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(buffer.data())),
                                                  nullptr, false);
        ASSERT_FALSE(parsed.is_discarded());
        // The number returned beside the document must match the one inside it, which fails if the
        // two come from different publications.
        EXPECT_EQ(parsed["sequence"].get<std::uint64_t>(), sequence);
    }
    engine.join();
    // Checked after the join, when all frames are published. Contents the reader never copied are
    // counted too, so the total does not depend on timing.
    EXPECT_EQ(snapshot.update_sequence().first, 667u);
}

TEST(LayoutSnapshot, RendererCaptureLifecycle) {
    TextRenderer renderer(24);
    EXPECT_TRUE(renderer.layout_snapshot());
    EXPECT_TRUE(renderer.layout_snapshot()->tracking);
    // Before begin_layout_frame there is no capture to record into, so the block is dropped.
    renderer.record_layout_block("dialogue-0", TextRole::Dialogue, WritingMode::Ltr, "lost", {box(0, 4)});
    EXPECT_FALSE(renderer.take_layout_capture());

    // A block id set before the frame begins does not carry over into it.
    renderer.set_layout_block("stale", TextRole::Choice);
    renderer.begin_layout_frame(640, 480);
    EXPECT_FALSE(renderer.layout_block_id());
    renderer.set_layout_block("dialogue-0", TextRole::Dialogue);
    ASSERT_TRUE(renderer.layout_block_id());
    EXPECT_EQ(*renderer.layout_block_id(), "dialogue-0");
    renderer.record_layout_block("dialogue-0", TextRole::Dialogue, WritingMode::Ltr, "kept", {box(0, 4)});
    // Clearing ends the current block id but leaves what was already recorded in the capture.
    renderer.clear_layout_block();
    EXPECT_FALSE(renderer.layout_block_id());

    auto capture = renderer.take_layout_capture();
    ASSERT_TRUE(capture);
    // Taking the capture hands it over and ends the frame's recording, so a second take has
    // nothing.
    EXPECT_FALSE(renderer.take_layout_capture());
    EXPECT_EQ(capture->canvas_width, 640u);
    ASSERT_EQ(capture->blocks.size(), 1u);
    EXPECT_EQ(capture->blocks[0].text, "kept");
    // Taking does not publish: the snapshot still has sequence 0 until this call.
    renderer.layout_snapshot()->publish(std::move(*capture));
    EXPECT_EQ(renderer.layout_snapshot()->update_sequence(), (std::pair<std::uint64_t, bool>{1, true}));
}

}  // namespace
}  // namespace corvale
