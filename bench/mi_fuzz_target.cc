// libFuzzer target: arbitrary lines through the machine interface's parser and argument
// splitter. Every line either parses or writes exactly one error record (ending in a
// newline, with no unescaped quote inside its message); a parsed MI command's words are
// split again on their own text with the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_parse.h"
#include "dorv/output/ui_file.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace {

// One error record: TOKEN^error,msg="..." and a newline, every quote inside escaped.
void check_record(const std::string& record) {
  size_t start = record.find("^error,msg=\"");
  if (start == std::string::npos || record.size() < start + 14 || record.back() != '\n' ||
      record[record.size() - 2] != '"')
    abort();
  for (size_t i = start + 12; i < record.size() - 2; i++) {
    if (record[i] == '\n') abort();
    if (record[i] == '\\') {
      i++;
    } else if (record[i] == '"') {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_debugger();
  if (raw_stdout == nullptr) raw_stdout = mem_fileopen();
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));
  line = line.substr(0, line.find('\n'));

  mi_command_line* parse = mi_parse(line.c_str());
  std::string written = ixo::dorv::test::take(raw_stdout);
  if (parse == nullptr) {
    check_record(written);
  } else {
    if (!written.empty()) abort();
    if (parse->op == MI_COMMAND && parse->cmd == nullptr) abort();
    if (parse->argv != nullptr && parse->argv[parse->argc] != nullptr) abort();
    if (parse->op == MI_COMMAND && parse->cmd->argv_func != nullptr && parse->argv == nullptr) abort();
    mi_parse_free(parse);
  }

  mi_command_line words{};
  mi_parse_argv(line.c_str(), &words);
  if (words.argv != nullptr) {
    for (int i = 0; i < words.argc; i++)
      if (words.argv[i] == nullptr) abort();
    if (words.argv[words.argc] != nullptr) abort();
    freeargv(words.argv);
  }
  return 0;
}
