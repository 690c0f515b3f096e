// The host hands the engine any file it finds in a save folder to describe: whatever the bytes,
// the answer is either nothing or one JSON document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "inspect_save.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    // The file name decides how a slot number is read from "data{n}.sav"; try the extremes too.
    for (const std::optional<std::string_view> name :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{"data0001.sav"},
          std::optional<std::string_view>{"data2147483647.sav"},
          std::optional<std::string_view>{"sysfile3.sav"}}) {
        const auto document = corvale::capi::describe_save(bytes, name);
        if (document && !nlohmann::json::accept(*document)) __builtin_trap();
    }
    return 0;
}
