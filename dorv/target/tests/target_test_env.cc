#include "dorv/target/tests/target_test_env.h"

#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/cli/cli_cmds.h"
#include "dorv/cli/command.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/target/dcache.h"
#include "dorv/target/memattr.h"
#include "dorv/tests/test_env.h"
#include "dorv/shell/top.h"

namespace ixo::dorv::test {

namespace {
void prefix_without_words(char*, int) {}
void add_prefix_if_missing(const char* name, cmd_list_element** list) {
  char* text = const_cast<char*>(name);
  cmd_list_element* result_list = nullptr;
  if (lookup_cmd_1(&text, cmdlist, &result_list, 1) == nullptr)
    add_prefix_cmd(name, class_breakpoint, prefix_without_words, "", list, "", 1, &cmdlist);
}
}  // namespace

void reset_target_stack() {
  static bool ready = false;
  reset_output();
  if (!ready) {
    initialize_targets();
    // Addresses in the commands are C expressions, which need the architecture's types;
    // the modules are set up once for every test of the program.
    init_architecture();
    init_cli_cmds();
    // The breakpoint module owns these prefixes; the region commands hang below them.
    add_prefix_if_missing("enable", &enablelist);
    add_prefix_if_missing("disable", &disablelist);
    add_prefix_if_missing("delete", &deletelist);
    ready = true;
  }
  target_close_all(0);
  fake_target_set_process(nullptr);
  run_command("mem auto");
  invalidate_target_mem_regions();
  dcache_invalidate(target_dcache);
  take_stdout();
  take_stderr();
}

StackGuard::~StackGuard() {
  target_close_all(0);
  fake_target_set_process(nullptr);
}

std::string run_command(const char* line) {
  std::string text = line;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { execute_command(text.data(), 0); });
  return e.reason < 0 ? e.message : "";
}

}  // namespace ixo::dorv::test
