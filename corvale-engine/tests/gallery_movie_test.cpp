// The movie gallery: categories, list and playback, alone and chained through the engine's
// frames, with the runtime's 500 ms movie player standing in for the host's decoder.

#include <gtest/gtest.h>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/save/sysfile.hpp"
#include "gallery_rig.hpp"

namespace corvale {
namespace {

using testing::Answer;
using testing::answer;
using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

// Category comes first and movie second, both counted from zero. The lookup is left to
// movie_flags, so the tests do no bit arithmetic of their own.
bool seen_bit(const SystemData& data, std::uint64_t category, std::uint64_t movie) {
    return movie_flags::seen(data.movie_flag, category, movie);
}

// Three movies in one category.
struct MovieRig : ScreenRig {
    // The list is flat: a name, then its title. The constructor stops short of build(), so a test
    // can still add settings and lists for the engine to start with.
    MovieRig() {
        game.list("spt/movielist.xtx", {"op1", "Opening", "mv2", "Second", "mv3", "Third"});
    }
    // Hands out the engine's own screen objects by reference, so a flag or cursor set through one
    // call is still there in the next, and in frames the engine runs itself.
    GalleryModes& g() { return engine->modes().galleries; }
};

TEST(MovieCategories, PercentsAndChoices) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> seen;
        std::int32_t percent;
    };
    // One seen of three is 100 / 3 = 33.3, shown as 33.
    const Case cases[] = {{"none", {}, 0}, {"one of three", {1}, 33}, {"all", {0, 1, 2}, 100}};
    for (const Case& c : cases) {
        // A new rig for each case, because marks left by the case before would raise the
        // percentage.
        MovieRig rig;
        rig.build();
        // The marks have to be in place before enter(): the percentages are read right after it,
        // with no step in between.
        for (std::uint64_t j : c.seen) movie_flags::mark(rig.system().movie_flag, 0, j);
        ModeContext ctx = rig.ctx();
        SelectMovieCharaMode& screen = rig.g().select_movie_chara;
        screen.enter(ctx);
        ASSERT_EQ(screen.percents().size(), 1u) << c.what;
        EXPECT_EQ(screen.percents()[0], c.percent) << c.what;
        EXPECT_EQ(screen.total_percent(), c.percent) << c.what;
    }

    MovieRig rig;
    rig.build();
    SelectMovieCharaMode& screen = rig.g().select_movie_chara;
    ModeContext enter_ctx = rig.ctx();
    screen.enter(enter_ctx);
    struct Step {
        const char* what;
        InputSnapshot input;
        Answer expected;
    };
    // One entry serves all the steps. A ChangeMode answer is just a return value here, since no
    // engine frame acts on it, so the same screen can be stepped again afterwards.
    const Step steps[] = {
        {"nothing", pointer_at(5, 5), {StepCode::Stay, 0, false, kNoSystemSound}},
        {"enter picks the first category", keys({13}), {StepCode::ChangeMode, 24, true, 0}},
        {"a click on the cell", left_click(70, 120), {StepCode::ChangeMode, 24, true, 0}},
        {"a click beside the cells", left_click(240, 120), {StepCode::Stay, 0, false, kNoSystemSound}},
        {"esc", keys({27}), {StepCode::ChangeMode, 14, true, 1}},
        {"right click", right_click(), {StepCode::ChangeMode, 14, true, 1}},
    };
    for (const Step& s : steps) {
        // Picks append to the story's request queue. Without this clearing, the second pick would
        // find two requests and fail the size check below.
        rig.story().mode_commands.clear();
        ModeContext ctx = rig.ctx(s.input);
        EXPECT_EQ(answer(screen.step(ctx)), s.expected) << s.what;
        // The step's answer names mode 24 but not the category. That travels in the queued
        // request, whose single argument 0 is the category picked.
        if (s.expected.target == 24) {
            ASSERT_EQ(rig.story().mode_commands.size(), 1u) << s.what;
            EXPECT_EQ(rig.story().mode_commands[0].mode.mode, 24);
            EXPECT_EQ(rig.story().mode_commands[0].arguments, std::vector<std::int32_t>{0});
        }
    }
    // Esc goes to the extras menu also when the script opened the screen.
    screen.set_called_from_script(true);
    ModeContext ctx = rig.ctx(keys({27}));
    EXPECT_EQ(answer(screen.step(ctx)), (Answer{StepCode::ChangeMode, 14, true, 1}));
}

TEST(MovieCategories, FlagsOutsideTheMatrixAreUnseen) {
    MovieRig rig;
    rig.build();
    std::vector<std::int32_t>& words = rig.system().movie_flag;
    // Every bit is set, so an unseen answer below can come only from a range check and not from a
    // clear bit.
    std::fill(words.begin(), words.end(), -1);
    // The matrix is 20 categories by 384 movies. 19 and 383 are the last valid pair, and the next
    // two lines each step one past a single bound.
    EXPECT_TRUE(movie_flags::seen(words, 19, 383));
    EXPECT_FALSE(movie_flags::seen(words, 20, 0));
    EXPECT_FALSE(movie_flags::seen(words, 0, 384));
    // Two 32-bit words hold flags 0 to 63, so movie 64 is the first past the end although it is
    // well inside the matrix.
    words.resize(2);
    EXPECT_FALSE(movie_flags::seen(words, 0, 64));
    // A mark that falls outside the stored words or outside the matrix is dropped. It must not
    // grow the vector, which the size check confirms.
    movie_flags::mark(words, 0, 64);
    movie_flags::mark(words, 25, 1);
    EXPECT_EQ(words.size(), 2u);

    // A category of 1000 movies with one seen shows 1%, not 0%.
    ContentLists& content = rig.ctx().content;
    // The group holds the number of movies in the category, so the pairs need the same 1000
    // entries. The lists are reached by reference, which is why later contexts see the change.
    content.movies.groups = {1000};
    content.movies.pairs = TokenPairs(std::vector<TokenPairs::Pair>(1000, {"m", "t"}));
    // The flags were filled with ones and cut to two words above. Zeroed words are needed for
    // exactly one movie to count as seen.
    std::vector<std::int32_t> fresh(256, 0);
    rig.system().movie_flag = fresh;
    // In whole numbers 1 * 100 / 1000 is 0. The screen raises it to 1 so that a started category
    // can be told from an untouched one.
    movie_flags::mark(rig.system().movie_flag, 0, 3);
    ModeContext ctx = rig.ctx();
    rig.g().select_movie_chara.enter(ctx);
    EXPECT_EQ(rig.g().select_movie_chara.percents()[0], 1);
}

TEST(MovieList, EntriesKeysAndChoice) {
    MovieRig rig;
    rig.build();
    // The list file's reader drops empty tokens, so the untitled movie is made here.
    std::vector<TokenPairs::Pair> movies(rig.ctx().content.movies.pairs.begin(), rig.ctx().content.movies.pairs.end());
    // An empty title makes the list label the movie by its position, counted from one and padded
    // to two digits: index 1 becomes "MOVIE 02".
    movies[1].second.clear();
    rig.ctx().content.movies.pairs = TokenPairs(movies);
    movie_flags::mark(rig.system().movie_flag, 0, 0);
    movie_flags::mark(rig.system().movie_flag, 0, 2);
    // The first request is for the list itself and carries category 0. The second is for playback,
    // with category and movie, and has to stay queued when the list is entered.
    rig.story().mode_commands.push_back(ModeRequest{ModeId{24, 0}, 1, {0}});
    rig.story().mode_commands.push_back(ModeRequest{ModeId{25, 0}, 1, {0, 1}});
    SelectMovieMode& list = rig.g().select_movie;
    ModeContext enter_ctx = rig.ctx();
    list.enter(enter_ctx);
    // Only its own request is taken.
    ASSERT_EQ(rig.story().mode_commands.size(), 1u);
    EXPECT_EQ(rig.story().mode_commands[0].mode.mode, 25);
    // Emptied so that the count after the steps covers only the requests made by the steps.
    rig.story().mode_commands.clear();

    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].label, "Opening");
    EXPECT_EQ(list.entries()[1].label, "MOVIE 02");
    EXPECT_EQ((std::vector<bool>{list.entries()[0].seen, list.entries()[1].seen, list.entries()[2].seen}),
              (std::vector<bool>{true, false, true}));

    struct Step {
        const char* what;
        InputSnapshot input;
        Answer expected;
        std::uint64_t cursor;
    };
    // The cursor carries over from row to row, so the order matters. The middle movie is unseen:
    // it can be reached but not played, and enter there answers with sound 1 and no mode change. A
    // click moves the cursor and plays in one step.
    const Step steps[] = {
        {"left at the first does nothing", keys({28}), {StepCode::Stay, 0, false, kNoSystemSound}, 0},
        {"right", keys({29}), {StepCode::Stay, 0, true, kNoSystemSound}, 1},
        {"enter on a locked movie", keys({13}), {StepCode::Stay, 0, false, 1}, 1},
        {"right", keys({29}), {StepCode::Stay, 0, true, kNoSystemSound}, 2},
        {"right at the last does nothing", keys({29}), {StepCode::Stay, 0, false, kNoSystemSound}, 2},
        {"enter plays it", keys({13}), {StepCode::ChangeMode, 25, true, 0}, 2},
        {"a click on the first cell", left_click(61, 97), {StepCode::ChangeMode, 25, true, 0}, 0},
    };
    for (const Step& s : steps) {
        ModeContext ctx = rig.ctx(s.input);
        EXPECT_EQ(answer(list.step(ctx)), s.expected) << s.what;
        EXPECT_EQ(list.cursor(), s.cursor) << s.what;
    }
    // Two plays give two requests, as the enter on the locked movie queued none. The first holds
    // category 0 and movie 2, where the cursor stood.
    ASSERT_EQ(rig.story().mode_commands.size(), 2u);
    EXPECT_EQ(rig.story().mode_commands[0].arguments, (std::vector<std::int32_t>{0, 2}));

    // Moving past a page boundary turns the page.
    rig.game.settings("init/selectMovie.xtx", {{"blockNumberX", "1"}, {"blockNumberY", "0"}});
    ModeContext again = rig.ctx();
    list.enter(again);
    EXPECT_EQ(list.page_count(), 3u);
    ASSERT_EQ(list.cursor(), 0u);
    ModeContext right = rig.ctx(keys({29}));
    // The cursor goes from 0 to 1, which is the first cell of page 1.
    list.step(right);
    EXPECT_EQ(list.page(), 1u);

    // Every movie is playable with the unlock-all setting; a category beyond the matrix is locked.
    rig.game.settings("init/selectMovie.xtx", {{"allMovieUnlockFlag", "1"}});
    ModeContext unlocked = rig.ctx();
    list.enter(unlocked);
    // Movie 1 was not marked. Its entry reports seen because of the setting, while the stored
    // flags stay as they were.
    EXPECT_TRUE(list.entries()[1].seen);
    // The unlock-all setting has to go first, or it would hide the lock that the next entry
    // checks.
    rig.game.settings("init/selectMovie.xtx", {});
    // Category 20 is the first past the matrix, whose categories end at 19.
    rig.story().mode_commands.push_back(ModeRequest{ModeId{24, 0}, 1, {20}});
    ModeContext far = rig.ctx();
    list.enter(far);
    EXPECT_EQ(list.category(), 20u);
    EXPECT_FALSE(list.entries()[0].seen);
}

// The playback screen over the runtime's stub player, entered as a game's opening would be.
TEST(MoviePlayback, WithTheStubPlayer) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
        bool skip_movies;
        // Value of the script variable "which", used by the cases that name it in
        // selectMovieVarName.
        std::int32_t variable;
        bool from_script;
        bool click_first;
        std::vector<std::string> started;
        int finish_step;  // the step that ends the screen
        Answer finish;
    };
    const Answer title{StepCode::ChangeMode, 3, true, kNoSystemSound};
    const Answer resume{StepCode::ResumeScript, 0, true, kNoSystemSound};
    // The screen moves 16 ms a step: 31 steps make 496 ms and the 32nd makes 512, past the stub's
    // 500. With lastWait at 30 the screen stays 30 more steps and leaves on the one after, 32 + 30
    // + 1 = 63. Selection flag -1 plays nothing when the variable is 0, while flag 1 falls back to
    // the default movie.
    const Case cases[] = {
        {"the default movie runs its 500 ms", {}, false, 0, false, false, {"op"}, 32, title},
        {"a click skips it", {}, false, 0, false, true, {"op"}, 1, title},
        {"no skipping", {{"noSKipFlag", "1"}}, false, 0, false, true, {"op"}, 32, title},
        {"30 frames after the end", {{"lastWait", "30"}}, false, 0, false, false, {"op"}, 63, title},
        {"the skip-movies flag", {}, true, 0, false, false, {}, 1, title},
        {"strict variable at 0", {{"selectByVarFlag", "-1"}, {"selectMovieVarName", "which"}}, false, 0, true, false,
         {}, 1, resume},
        {"variable at 0 plays the default", {{"selectByVarFlag", "1"}, {"selectMovieVarName", "which"}}, false, 0,
         false, false, {"op"}, 32, title},
        {"variable chooses movie 2", {{"selectByVarFlag", "1"}, {"selectMovieVarName", "which"}}, false, 2, false,
         false, {"mv2"}, 32, title},
        {"next mode by name", {{"nextmode", "listenbgm"}}, false, 0, false, false, {"op"}, 32,
         {StepCode::ChangeMode, 7, true, kNoSystemSound}},
    };
    for (const Case& c : cases) {
        MovieRig rig;
        // "which" is the only name in the list, so it is variable 0, the index set after build().
        rig.game.list("spt/var.xtx", {"which"});
        rig.game.settings("init/printmovie.xtx", c.settings);
        rig.build();
        rig.engine->vars().set(0, c.variable);
        PrintMovieMode& movie = rig.g().print_movie;
        movie.set_called_from_script(c.from_script);
        ModeContext enter = rig.ctx();
        // Only the entry's context carries the flag; the steps get fresh contexts without it.
        // Entering starts no movie then, and the first step leaves the screen.
        enter.skip_movies = c.skip_movies;
        movie.enter(enter);
        std::vector<std::string> started;
        for (const auto& s : rig.platform.movies.started) started.push_back(s.first);
        EXPECT_EQ(started, c.started) << c.what;
        int step = 0;
        StepResult result;
        do {
            ++step;
            // The click comes in the first step alone. With noSKipFlag set it is ignored and the
            // movie still takes its 32 steps.
            ModeContext ctx = rig.ctx(step == 1 && c.click_first ? left_click(1, 1) : InputSnapshot{});
            result = movie.step(ctx);
            EXPECT_TRUE(result.redraw) << c.what;
        } while (result.code == StepCode::Stay && step < 200);
        EXPECT_EQ(step, c.finish_step) << c.what;
        EXPECT_EQ(answer(result), c.finish) << c.what;
    }
}

TEST(MoviePlayback, ExitColourAndFrames) {
    MovieRig rig;
    rig.game.settings("init/printmovie.xtx", {{"exitFadeOutColorR", "300"}, {"exitFadeOutColorB", "-1"}});
    rig.build();
    PrintMovieMode& movie = rig.g().print_movie;
    ModeContext ctx = rig.ctx();
    movie.enter(ctx);
    movie.draw(ctx);
    // Each colour part keeps its low eight bits and is not clamped: 300 - 256 = 44 is 0x2C for
    // red, -1 gives 0xFF for blue, and the unset green is 0.
    EXPECT_EQ(rig.engine->framebuffer().pixels[0], 0x2C00FFu);

    // A frame from the host is copied as far as its pixel list reaches.
    rig.platform.movies.frame = MoviePlayer::Frame{2, 3, {1, 2, 3, 4, 5}};
    movie.draw(ctx);
    const auto& px = rig.engine->framebuffer().pixels;
    EXPECT_EQ((std::vector<std::uint32_t>{px[0], px[1], px[800], px[801], px[1600], px[1601]}),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 0x2C00FFu}));

    // Without the fill the frame buffer keeps what it had.
    rig.platform.movies.frame.reset();
    rig.game.settings("init/printmovie.xtx", {{"fillExitScreenFlag", "0"}});
    // A colour that neither the fill nor the frame uses, so an untouched buffer can be recognised.
    rig.engine->framebuffer().pixels.assign(px.size(), 0x123456u);
    ModeContext again = rig.ctx();
    movie.enter(again);
    movie.draw(again);
    EXPECT_EQ(rig.engine->framebuffer().pixels[0], 0x123456u);
}

// A movie the script plays by number is marked seen: the call's index survives the entry that
// follows it.
TEST(MoviePlayback, ScriptCallMarksItsMovieSeen) {
    MovieRig rig;
    rig.build();
    PrintMovieMode& movie = rig.g().print_movie;
    movie.set_called_from_script(true);
    // The script's number counts from zero, so 2 is the third movie, mv3.
    const std::int32_t args[] = {2};
    ModeContext call = rig.ctx();
    // The call comes before the entry and uses the same context. The entry has to keep the index
    // instead of clearing it, or the wrong movie would start and none would be marked.
    movie.call_with_args(args, call);
    movie.enter(call);
    EXPECT_EQ(rig.platform.movies.started.back().first, "mv3");
    // The mark is already there before leave(), so it does not depend on the movie being watched
    // to its end.
    EXPECT_TRUE(seen_bit(rig.system(), 0, 2));
    EXPECT_EQ(movie.movie_index(), std::optional<std::uint64_t>(2));
    movie.leave(call);

    // A later plain entry knows no index.
    movie.set_called_from_script(false);
    ModeContext plain = rig.ctx();
    movie.enter(plain);
    EXPECT_EQ(movie.movie_index(), std::nullopt);
    EXPECT_FALSE(seen_bit(rig.system(), 0, 0));
}

// From the categories through the list to the stub's playback, back to the list and out to the
// extras menu, every change made by the engine's frames.
TEST(MovieGallery, ChainThroughTheEngine) {
    MovieRig rig;
    rig.build();
    // The first movie has to be unlocked, or enter in the list would be refused and playback not
    // reached.
    movie_flags::mark(rig.system().movie_flag, 0, 0);
    // The lambda returns nothing because ASSERT_TRUE needs that. A failure leaves the lambda, not
    // the whole test.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(rig.engine->frame(16, rig.platform, true).has_value());
    };
    // The key is queued first and then one frame is run to take it.
    auto press = [&](std::uint8_t key) {
        rig.platform.inputs.push_back(keys({key}));
        frames(1);
    };
    rig.engine->change_mode(ModeId{23, 0}, rig.platform, false);
    frames(1);
    press(13);
    ASSERT_EQ(rig.engine->current_mode().mode, 24);
    press(13);
    ASSERT_EQ(rig.engine->current_mode().mode, 25);
    // The frame that takes the key also enters playback, so the movie has started by the time it
    // ends.
    ASSERT_EQ(rig.platform.movies.started.size(), 1u);
    EXPECT_EQ(rig.platform.movies.started[0], (std::pair<std::string, std::int32_t>{"op1", 90}));
    // 31 frames of 16 ms make 496 ms, so the movie still runs; one more makes 512 and ends it.
    // Started from the list, playback returns to mode 24 and not to the title.
    frames(31);
    EXPECT_EQ(rig.engine->current_mode().mode, 25);
    frames(1);
    ASSERT_EQ(rig.engine->current_mode().mode, 24);
    EXPECT_TRUE(seen_bit(rig.system(), 0, 0));
    // Esc in the list goes straight to the extras menu, mode 14, without passing through the
    // categories again.
    press(27);
    EXPECT_EQ(rig.engine->current_mode().mode, 14);
}

}  // namespace
}  // namespace corvale
