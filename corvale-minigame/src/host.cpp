/*
 * Puts the different mini-games behind one type and runs one at a time. Minigame holds a variant
 * and passes step, draw and the result queries to whichever game it contains. MinigameHost builds
 * the game, lends it the resources and a random generator that runs on across starts, and after a
 * step copies its result for the caller. Until start has been called, stepping returns a default
 * result and drawing does nothing.
 */
#include "corvale/minigame/host.hpp"

#include <utility>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

std::optional<MinigameKind> minigame_kind(std::int32_t number) {
    if (number < 0 || number >= kMinigameKinds) return std::nullopt;
    return static_cast<MinigameKind>(number);
}

namespace {

template <std::size_t I>
Minigame make_kind(GameContext& ctx) {
    using Game = std::variant_alternative_t<I, Minigame::State>;
    return Minigame(Minigame::State(std::in_place_index<I>, Game::make(ctx)));
}

}  // namespace

Minigame Minigame::make(MinigameKind kind, GameContext& ctx) {
    switch (kind) {
        case MinigameKind::PiecePuzzle: return make_kind<0>(ctx);
        case MinigameKind::SwapPuzzle: return make_kind<1>(ctx);
        case MinigameKind::ScratchCard: return make_kind<2>(ctx);
        case MinigameKind::LightsOut: return make_kind<3>(ctx);
        case MinigameKind::CyclePuzzle: return make_kind<4>(ctx);
        case MinigameKind::PairPatience: return make_kind<5>(ctx);
        case MinigameKind::PyramidPatience: return make_kind<6>(ctx);
        case MinigameKind::GolfPatience: return make_kind<7>(ctx);
        case MinigameKind::TileConnect: return make_kind<8>(ctx);
        case MinigameKind::TileLine: return make_kind<9>(ctx);
        case MinigameKind::CardCyclePuzzle: return make_kind<10>(ctx);
    }
    return make_kind<0>(ctx);  // not reached: the enum has no other values
}

void Minigame::step(const InputSnapshot& in, GameContext& ctx) {
    std::visit([&](auto& game) { game.step(in, ctx); }, state_);
}

void Minigame::draw(Framebuffer& fb, const GameResources&) const {
    std::visit([&](const auto& game) { game.draw(fb); }, state_);
}

std::int32_t Minigame::score() const {
    return std::visit([](const auto& game) { return game.score(); }, state_);
}

bool Minigame::cleared() const {
    return std::visit([](const auto& game) { return static_cast<bool>(game.cleared); }, state_);
}

bool Minigame::failed() const {
    return std::visit(
        [](const auto& game) {
            // A game without a failed member counts as not failed; the constexpr test keeps the
            // access from being compiled for it.
            if constexpr (requires { game.failed; })
                return static_cast<bool>(game.failed);
            else
                return false;
        },
        state_);
}

void MinigameHost::start(MinigameKind kind) {
    score_ = 0;
    cleared_ = false;
    failed_ = false;
    redraw_ = true;
    GameContext ctx{resources_, rng_};
    Minigame game = Minigame::make(kind, ctx);
    score_ = game.score();
    game_.emplace(std::move(game));
}

MinigameStep MinigameHost::step(const InputSnapshot& in) {
    // Reset before the early return, so a sound is reported for one step and not repeated.
    sound_event_ = kNoSound;
    if (!game_) return {};
    GameContext ctx{resources_, rng_};
    game_->step(in, ctx);
    sound_event_ = ctx.sound;
    // Only ever raised here, so an earlier request survives steps that ask for nothing.
    if (ctx.redraw) redraw_ = true;
    cleared_ = game_->cleared();
    failed_ = game_->failed();
    score_ = game_->score();
    // A game that reports both flags counts as cleared.
    const std::int32_t status =
        cleared_ ? MinigameStep::kCleared : (failed_ ? MinigameStep::kFailed : MinigameStep::kRunning);
    return {status, score_};
}

void MinigameHost::draw(Framebuffer& fb) const {
    if (game_) game_->draw(fb, resources_);
}

}  // namespace corvale
