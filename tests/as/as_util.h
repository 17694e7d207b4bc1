// Helpers of the assembler's whole-program tests: run our assembler and the peer on a
// source, and read objects back with llvm-readobj.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace ixo::test {

// Runs a program with the arguments in a directory.
RunResult run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);
// Runs build/bin/as with the arguments in the directory.
RunResult run_as(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& input = "");
// Assembles src (written as name) into name.o; the run's result.
RunResult assemble(const ScratchDir& dir, const std::string& name, const std::string& src,
                   const std::vector<std::string>& extra = {});
// Assembles src with llvm-mc (for the triple) into name.mc.o; true on success.
bool assemble_peer(const ScratchDir& dir, const std::string& name, const std::string& src,
                   const std::string& triple = "i386");
// The hex dumps of the named sections and the relocations, without file headers or
// section numbers, as llvm-readobj prints them.
std::string contents_and_relocs(const std::string& object, const std::vector<std::string>& sections);
// Output of llvm-readobj with the given options.
std::string readobj(const std::string& object, const std::vector<std::string>& options);
// The bytes of one section of an object, as hexadecimal pairs separated by blanks.
std::string section_bytes(const std::string& object, const std::string& section);

// The value, size, binding, type and section of one symbol in llvm-readobj's symbol
// listing, each followed by ";", or "" when the symbol is absent.
std::string symbol_entry(const std::string& listing, const std::string& name);

// Links the inputs (objects or sources, after any clang options among them) with clang
// and lld into the program in the directory and runs it: its exit status, or -1 after a
// test failure when the link fails.
int link_and_run(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& inputs);

// A source that assembles without messages, and the bytes of its .data section.
struct DataBytesCase {
  std::string name;
  std::vector<std::string> args;
  std::string src;
  std::string bytes;
};
// Assembles each case's source (as x.s, with its arguments) and checks it.
void expect_data_bytes(const std::vector<DataBytesCase>& cases);

// Assembles each case's input (as x.s) and checks its messages and exit status.
void expect_messages(const std::vector<ProgramCase>& cases);

}  // namespace ixo::test
