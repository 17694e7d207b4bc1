// Parsing machine-interface input lines and splitting their argument words.
#include "dorv/mi/mi_parse.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_main.h"
#include "dorv/text/utils.h"
#include "support/argv.h"

namespace {

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

char* copy_of(const char* begin, const char* end) {
  size_t length = end - begin;
  char* copy = static_cast<char*>(xmalloc(length + 1));
  memcpy(copy, begin, length);
  copy[length] = '\0';
  return copy;
}

// One quoted word starting after its opening quote; *chp ends after the closing quote.
// False when an escape means nothing (NUL, a line break, the end of the text) or the text
// ends first.
bool quoted_word(const char** chp, std::string* word) {
  const char* p = *chp;
  while (*p != '"') {
    if (*p == '\0') return false;
    if (*p == '\\') {
      p++;
      int c = parse_escape(&p);
      if (c <= 0) return false;
      word->push_back(static_cast<char>(c));
    } else {
      word->push_back(*p++);
    }
  }
  *chp = p + 1;
  return true;
}

bool split_words(const char* chp, std::vector<std::string>* words) {
  for (;;) {
    while (is_space(*chp)) chp++;
    if (*chp == '\0') return true;
    std::string word;
    if (*chp == '"') {
      chp++;
      if (!quoted_word(&chp, &word)) return false;
      // The closing quote ends the word: only a blank or the end may follow.
      if (*chp != '\0' && !is_space(*chp)) return false;
    } else {
      const char* start = chp;
      while (*chp != '\0' && !is_space(*chp)) chp++;
      word.assign(start, chp);
    }
    words->push_back(std::move(word));
  }
}

}  // namespace

void mi_parse_argv(const char* args, mi_command_line* parse) {
  parse->argv = nullptr;
  parse->argc = 0;
  std::vector<std::string> words;
  bool split = false;
  // An escape the target character set lacks raises an error: the split fails like any
  // other malformed word, so that the line still gets its one error record.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { split = split_words(args, &words); });
  if (e.reason < 0 || !split) return;
  char** argv = static_cast<char**>(xmalloc((words.size() + 1) * sizeof(char*)));
  for (size_t i = 0; i < words.size(); i++) {
    argv[i] = static_cast<char*>(xmalloc(words[i].size() + 1));
    memcpy(argv[i], words[i].data(), words[i].size());
    argv[i][words[i].size()] = '\0';
  }
  argv[words.size()] = nullptr;
  parse->argv = argv;
  parse->argc = static_cast<int>(words.size());
}

void mi_parse_free(mi_command_line* parse) {
  if (parse == nullptr) return;
  xfree(parse->command);
  xfree(parse->token);
  xfree(parse->args);
  if (parse->argv != nullptr) freeargv(parse->argv);
  xfree(parse);
}

mi_command_line* mi_parse(const char* cmd) {
  auto* parse = static_cast<mi_command_line*>(xzalloc(sizeof(mi_command_line)));
  const char* chp = cmd;
  while (is_space(*chp)) chp++;
  const char* token_start = chp;
  while (*chp >= '0' && *chp <= '9') chp++;
  parse->token = copy_of(token_start, chp);

  if (*chp != '-') {
    while (is_space(*chp)) chp++;
    parse->command = xstrdup(chp);
    parse->op = CLI_COMMAND;
    return parse;
  }

  chp++;
  const char* name_start = chp;
  while (*chp != '\0' && !is_space(*chp)) chp++;
  parse->command = copy_of(name_start, chp);
  parse->cmd = mi_lookup(parse->command);
  if (parse->cmd == nullptr) {
    mi_write_error_record(parse->token, "Undefined MI command: ", parse->command, nullptr, nullptr);
    mi_parse_free(parse);
    return nullptr;
  }
  while (is_space(*chp)) chp++;
  if (parse->cmd->argv_func != nullptr) {
    mi_parse_argv(chp, parse);
    if (parse->argv == nullptr) {
      mi_write_error_record(parse->token, "Problem parsing arguments: ", parse->command, chp,
                            nullptr);
      mi_parse_free(parse);
      return nullptr;
    }
  }
  if (parse->cmd->cli.cmd != nullptr || parse->cmd->args_func != nullptr) parse->args = xstrdup(chp);
  parse->op = MI_COMMAND;
  return parse;
}

namespace {
const char* const async_reason_string_lookup[] = {
    "breakpoint-hit",   "watchpoint-trigger", "read-watchpoint-trigger",
    "access-watchpoint-trigger", "function-finished", "location-reached",
    "watchpoint-scope", "end-stepping-range", "exited-signalled",
    "exited",           "exited-normally",    "signal-received",
};
}  // namespace

const char* async_reason_lookup(int reason) {
  if (reason < 0 || reason >= EXEC_ASYNC_LAST)
    internal_error(__FILE__, __LINE__, _("async_reason_lookup: bad reason %d"), reason);
  return async_reason_string_lookup[reason];
}

void _initialize_dorv_mi_common() {}
