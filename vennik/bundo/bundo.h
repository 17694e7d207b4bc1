// The archiver and index generator: the settings the key letters set, the operations on
// an archive's member chain, and the entry points of the command line and of the script
// mode. An archive is an open `zel` whose members are all open at once, chained in order
// through `archive_next` from the archive record's own `archive_next`; that chain, in
// order, is what gets written.
#pragma once

#include <cstdio>
#include <string_view>

#include "zel/zel.h"

// 0 for `bundo`, 1 for `sorvel`; a negative value decides by the invocation name. Each
// program defines it in its own small source.
extern const int archiver_mode_flag;

enum archive_operation {
  op_none,
  op_delete,
  op_move,
  op_print,
  op_quick_append,
  op_replace,
  op_table,
  op_extract,
};

enum insert_kind { pos_default, pos_before, pos_after, pos_end };

// Process-wide settings, written while the key is read.
struct archiver_settings {
  bool verbose = false;
  bool keep_dates = false;
  bool newer_only = false;
  int index_choice = 0;  // 1 after `s`, -1 after `S`
  bool quiet_create = false;
  bool full_paths = false;
  bool truncate_names = false;
  bool instance_mode = false;
  int instance_count = 1;
  insert_kind position_kind = pos_default;
  const char* position_member = nullptr;
  bool script_mode = false;
  bool may_create = false;
  bool is_interactive = false;
};
extern archiver_settings settings;

// The four operations of an emulation; a null slot counts as false or prints nothing.
struct archiver_emulation {
  void (*usage)(FILE* stream);
  bool (*append)(zel** link, const char* file_name, bool verbose);
  bool (*replace)(zel** link, const char* file_name, bool verbose);
  bool (*parse_arg)(const char* arg);
};
void emul_usage(FILE* stream);
bool emul_append(zel** link, const char* file_name, bool verbose);
bool emul_replace(zel** link, const char* file_name, bool verbose);
bool emul_parse_arg(const char* arg);

[[noreturn]] void archiver_usage(bool to_stdout);

// What the exit clean-up removes when the run ends before an output is finished.
void set_pending_output(const char* name, zel* output = nullptr, FILE* stream = nullptr);
void clear_pending_output();
// A file being extracted: removed by the exit clean-up until cleared with a null name.
void set_pending_extraction(const char* name, FILE* stream = nullptr);
void cleanup_archive_output();

zel* open_archive_file(const char* archive_name, const char* file_name);
// The library keeps the names it is given and the archive being written refers to the
// files spliced into it, so both live until the run ends: a name copied for the library,
// and a file opened by name as a new member.
const char* keep_name(std::string_view name);
zel* open_member_file(const char* file_name);
void for_each_named_member(zel* archive, void (*action)(zel*), char** names, int count);
void extract_member(zel* member);
void print_member_contents(zel* member);
void print_member_line(zel* member);
zel** find_insert_position(zel** link, insert_kind default_kind, const char* default_name);
const char* member_name_for_archive(const char* file_name, zel* archive);
void rewrite_archive(zel* archive);
int update_index_only(const char* archive_name);

// The member operations of `d`, `m`, `r` and `q`; each rewrites the archive or exits.
void delete_members(zel* archive, char** names);
void move_members(zel* archive, char** names);
void replace_members(zel* archive, char** files, bool quick);

// The script mode: reads commands from standard input until the script ends; answers the
// exit status: 1 when a script not typed at a terminal had a line that is no command.
int run_mri_script();
