/*
 * Gives the script tests shared, immutable programs from two kinds of input. load_program
 * assembles and loads with the same three keys, while program_from_words parses plain words
 * directly. Both record a test failure and return null when the program is rejected, so a test
 * that goes on after that holds an empty reference.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "corvale/fixtures/recording_script_host.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/script/program.hpp"
#include "corvale/script/vm.hpp"

namespace corvale::test {

// Non-zero parameters so every test also exercises the unscrambling.
inline constexpr std::uint32_t kKeyA = 0x5A17C3E9;
inline constexpr std::uint32_t kKeyB = 0x9E3779B9;
inline constexpr std::uint32_t kKeyC = 0x01000193;

inline vm::ScriptProgramRef load_program(const fixtures::ScriptAssembler& assembler) {
    auto program = vm::ScriptProgram::load(assembler.assemble(kKeyA, kKeyB, kKeyC), kKeyA, kKeyB, kKeyC);
    EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().display());
    // EXPECT_TRUE does not leave the function, so this return is what keeps the dereference below
    // away from a failed result.
    if (!program) return nullptr;
    return std::make_shared<const vm::ScriptProgram>(std::move(*program));
}

inline vm::ScriptProgramRef program_from_words(const std::vector<std::uint32_t>& words) {
    auto program = vm::ScriptProgram::parse(words);
    EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().display());
    if (!program) return nullptr;
    return std::make_shared<const vm::ScriptProgram>(std::move(*program));
}

}  // namespace corvale::test
