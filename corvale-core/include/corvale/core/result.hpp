#pragma once

#include <tl/expected.hpp>

#include "corvale/core/error.hpp"

namespace corvale {

template <typename T>
using Result = tl::expected<T, EngineError>;

using Status = Result<void>;

inline tl::unexpected<EngineError> fail(EngineError error) {
    return tl::unexpected<EngineError>(std::move(error));
}

}  // namespace corvale

// Propagates an error in one line: `auto bytes = CORVALE_TRY(vfs.read(name));`.
// A GNU statement expression; both g++ and clang accept it.
#define CORVALE_TRY(expr)                                                   \
    ({                                                                      \
        auto corvale_try_result_ = (expr);                                  \
        if (!corvale_try_result_) [[unlikely]]                              \
            return ::tl::unexpected(std::move(corvale_try_result_).error()); \
        std::move(corvale_try_result_).value();                             \
    })

// For Result<void> and for statements whose value is not needed.
#define CORVALE_TRY_VOID(expr)                                              \
    do {                                                                    \
        auto corvale_try_result_ = (expr);                                  \
        if (!corvale_try_result_) [[unlikely]]                              \
            return ::tl::unexpected(std::move(corvale_try_result_).error()); \
    } while (false)
