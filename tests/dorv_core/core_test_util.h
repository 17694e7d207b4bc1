// Shared by the core-file tests: running the debugger in a scratch directory, and
// making kernel cores of the crashing fixture.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace ixo::test {

// The debugger in batch mode without init files, in DIR, with "-ex" before each command
// and ARGS after them.
RunResult run_dorv_batch(const ScratchDir& dir, const std::vector<std::string>& commands,
                         const std::vector<std::string>& args, const std::string& shell_prefix = "");
// Compiles fixtures/SOURCE in DIR (copied in as SOURCE, so that the debugger names and
// lists it by that name) into DIR/PROGRAM: static, not position-independent, unless
// LINKING says otherwise.
void build_program(const ScratchDir& dir, const std::string& source, const std::string& program,
                   const std::vector<std::string>& linking = {"-fno-pie", "-no-pie", "-static"});
// Why the kernel will not leave "core" in the current directory here, or "".
std::string kernel_core_unavailable();
// Runs DIR/PROGRAM under "ulimit -c unlimited" and gives the path of the core it left.
std::string make_kernel_core(const ScratchDir& dir, const std::string& program);
// The lines of TEXT that start with PREFIX.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);
std::string last_line(const std::string& text);
// The frame pcs of the core's first thread as lldb walks them.
std::vector<unsigned long> peer_stack_pcs(const std::string& core, const std::string& executable);
// What lldb prints on its output for COMMANDS run over the core.
std::string lldb_on_core(const std::string& core, const std::string& executable,
                         const std::vector<std::string>& commands);

}  // namespace ixo::test
