#pragma once

// The engine-owned mini-game runner. Least form: it holds which game kind (0..10) runs, and
// none runs until the mini-game screen starts one.

#include <cstdint>
#include <optional>

namespace corvale {

class MinigameHost {
public:
    static constexpr std::int32_t kKinds = 11;
    MinigameHost() = default;
    bool running() const { return kind_.has_value(); }
    std::optional<std::int32_t> kind() const { return kind_; }

private:
    std::optional<std::int32_t> kind_;
};

}  // namespace corvale
