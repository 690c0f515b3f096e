#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/script/program.hpp"

// Readable statement names and listings for error reports and the engine-state document.
// Never fails: words beyond the stream read as 0 and unknown kinds get raw forms.
namespace corvale::disasm {

std::string format_op(std::uint32_t kind, std::uint32_t code);
std::optional<std::string_view> sysfn_name(std::uint32_t code);
// At most `count` listing lines centred on the statement at `position`.
std::vector<std::string> window(const vm::ScriptProgram& program, std::uint64_t position,
                                std::size_t count);

}  // namespace corvale::disasm
