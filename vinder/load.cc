// Loading the inputs: objects enter the link directly, archives by the library's member
// search (or every member with --whole-archive), groups by searching again until no new
// undefined symbol appears. A file the library does not recognise is read as a linker
// script, and its statements are spliced in right after the statement that named it.
#include "vinder/load.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/paths.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/search.h"
#include "vinder/walkers.h"
#include "zel/elf/elf_backend.h"
#include "zel/target.h"
#include "zel/zel.h"

const char* current_input_target;

namespace {

bool excluded_archive(zel* archive) {
  const char* base = lbasename(archive->filename);
  for (name_list* n = excluded_libraries; n; n = n->next) {
    if (strcmp(n->name, "ALL") == 0) return true;
    size_t len = strlen(n->name);
    if (strncmp(base, n->name, len) == 0 && (base[len] == '\0' || strcmp(base + len, ".a") == 0))
      return true;
  }
  return false;
}

bool load_whole_archive(lang_input_statement_type* entry) {
  bool ok = true;
  for (zel* member = zel_openr_next_archived_file(entry->the_zel, nullptr); member;
       member = zel_openr_next_archived_file(entry->the_zel, member)) {
    if (!zel_check_format(member, zel_object))
      link_report("%F%B: member %B in archive is not an object\n", entry->the_zel, member);
    if (!link_info.callbacks->add_archive_element(&link_info, member, "--whole-archive"))
      VINDER_ABORT();
    if (!zel_link_add_symbols(member, &link_info)) {
      link_report("%F%B: could not read symbols: %E\n", member);
      ok = false;
    }
  }
  entry->loaded = ok;
  return ok;
}

// Reads a file the library does not know as a linker script, its statements going to
// `place`.
void load_as_script(lang_input_statement_type* entry, lang_statement_list_type* place) {
  zel_close(entry->the_zel);
  entry->the_zel = nullptr;
  open_script_file(entry->filename);
  lang_statement_list_type* saved_list = stat_ptr;
  bool saved_sysrooted = sysrooted_script, saved_as_needed = as_needed,
       saved_add_needed = add_needed;
  stat_ptr = place;
  sysrooted_script = entry->sysrooted;
  as_needed = entry->as_needed;
  add_needed = entry->add_needed;
  assumed_script = true;
  parser_input_kind = input_script;
  config.search_shared = entry->dynamic;
  script_parse();
  assumed_script = false;
  sysrooted_script = saved_sysrooted;
  as_needed = saved_as_needed;
  add_needed = saved_add_needed;
  stat_ptr = saved_list;
}

}  // namespace

void lang_register_loaded_file(lang_input_statement_type* entry) {
  zel* file = entry->the_zel;
  VINDER_ASSERT(file != output_zel);
  // Registered once: registering sets the file's statement (a walk of the whole input
  // list here made loading quadratic).
  VINDER_ASSERT(file->user_data == nullptr);
  lang_statement_append(&file_chain, reinterpret_cast<lang_statement_union_type*>(entry),
                        &entry->next);
  *link_info.input_files_tail = file;
  link_info.input_files_tail = &file->link_next;
  file->user_data = entry;
  zel_set_gp_size(file, static_cast<unsigned>(small_data_size));
  for (zel_section* s = file->sections; s; s = s->next) {
    if (entry->just_syms_flag)
      zel_link_just_syms(output_zel, s, &link_info);
    else if (!(file->flags & DYNAMIC))
      zel_section_already_linked(file, s, &link_info);
  }
  if (!entry->just_syms_flag && !(file->flags & DYNAMIC)) lang_index_sections(entry);
}

bool load_symbols(lang_input_statement_type* entry, lang_statement_list_type* place) {
  if (entry->loaded) return true;
  open_input_file(entry);
  zel* file = entry->the_zel;
  char** matching = nullptr;
  if (!zel_check_format(file, zel_archive) && !zel_check_format_matches(file, zel_object, &matching)) {
    zel_error_type err = zel_get_error();
    if (emulation_unrecognized_file(entry)) return true;
    if (err == zel_error_ambiguous_format) {
      link_report("%B: file not recognized: %E\n", file);
      link_report("%B: matching formats:", file);
      for (char** p = matching; p && *p; ++p) link_report(" %s", *p);
      link_report("%F\n");
    }
    if (err != zel_error_format_not_recognized || !place) {
      zel_set_error(err);
      link_report("%F%B: file not recognized: %E\n", file);
    }
    load_as_script(entry, place);
    return true;
  }
  free(matching);
  if (emulation_recognized_file(entry)) return true;
  if (file->format == zel_object) {
    lang_register_loaded_file(entry);
    if (trace_file_opens || verbose) info_printf("%I\n", entry);
  } else if (file->format == zel_archive) {
    if (excluded_archive(file)) file->no_export = true;
    if (entry->whole_archive) return load_whole_archive(entry);
  }
  if (zel_link_add_symbols(file, &link_info))
    entry->loaded = true;
  else
    link_report("%F%B: could not read symbols: %E\n", file);
  return entry->loaded;
}

lang_input_statement_type* lang_load_named_file(const char* name) {
  lang_input_statement_type* found = nullptr;
  for (lang_statement_union_type* s = input_file_chain.head; s; s = s->input_statement.next_real_file) {
    if (s->input_statement.filename && strcmp(s->input_statement.filename, name) == 0) {
      found = &s->input_statement;
      break;
    }
  }
  if (!found)
    found = lang_make_input_statement(name, lang_input_file_is_search_file_enum,
                                      default_target_name, false);
  if (!found->real || found->loaded) return found;
  return load_symbols(found, nullptr) ? found : nullptr;
}

void lang_load_inputs(lang_statement_union_type* s, bool force) {
  for (; s; s = s->header.next) {
    switch (s->header.type) {
      case lang_output_section_statement_enum:
        lang_load_inputs(s->output_section_statement.children.head, force);
        break;
      case lang_constructors_statement_enum:
        lang_load_inputs(constructor_list.head, force);
        break;
      case lang_wild_statement_enum:
        if (s->wild_statement.filename && !strpbrk(s->wild_statement.filename, "*?["))
          lang_load_named_file(s->wild_statement.filename);
        lang_load_inputs(s->wild_statement.children.head, force);
        break;
      case lang_group_statement_enum: {
        zel_link_hash_entry* undefs;
        do {
          undefs = link_info.hash->undefined_tail;
          lang_load_inputs(s->group_statement.children.head, true);
        } while (undefs != link_info.hash->undefined_tail);
        break;
      }
      case lang_target_statement_enum:
        current_input_target = s->target_statement.target;
        break;
      case lang_input_statement_enum: {
        lang_input_statement_type* entry = &s->input_statement;
        if (!entry->real) break;
        if (!entry->target) entry->target = current_input_target;
        if (force && entry->loaded && !entry->whole_archive && entry->the_zel &&
            entry->the_zel->format == zel_archive)
          entry->loaded = false;
        lang_statement_list_type add;
        lang_list_init(&add);
        if (!load_symbols(entry, &add)) config.output_valid = false;
        if (add.head) {
          *add.tail = s->header.next;
          s->header.next = add.head;
        }
        break;
      }
      default: break;
    }
  }
}

namespace {

// Set while the first input is being looked for: a searched input opened then may peek at
// a script, which asks for the output's target again.
bool finding_first_input;

// The target of the first real input, in load order, that is an object file, opening each
// input on the way that is not open yet. The output is opened before anything is loaded,
// so the loaded files cannot answer: an input opened here keeps its file for the load,
// with the target the load would give it.
const char* first_input_target(lang_statement_union_type* s, const char** target) {
  for (; s; s = s->header.next) {
    if (s->header.type == lang_target_statement_enum) {
      *target = s->target_statement.target;
    } else if (s->header.type == lang_group_statement_enum) {
      if (const char* found = first_input_target(s->group_statement.children.head, target))
        return found;
    } else if (s->header.type == lang_input_statement_enum && s->input_statement.real) {
      lang_input_statement_type* entry = &s->input_statement;
      if (!entry->target) entry->target = *target;
      open_input_file(entry);
      if (entry->the_zel && zel_check_format(entry->the_zel, zel_object))
        return entry->the_zel->target->name;
    }
  }
  return nullptr;
}

}  // namespace

const char* lang_output_target_name() {
  if (output_target) return output_target;
  if (current_input_target && default_target_name &&
      strcmp(current_input_target, default_target_name) != 0)
    return current_input_target;
  for (lang_statement_union_type* s = file_chain.head; s; s = s->input_statement.next) {
    lang_input_statement_type* e = &s->input_statement;
    if (e->real && e->the_zel && zel_check_format(e->the_zel, zel_object))
      return e->the_zel->target->name;
  }
  if (!file_chain.head && !finding_first_input) {
    finding_first_input = true;
    const char* target = default_target_name;
    const char* found = first_input_target(statement_list.head, &target);
    finding_first_input = false;
    if (found) return found;
  }
  return default_target_name;
}

namespace {

// A name in lower case without its first "big" and then its first "little", so that the
// two byte orders of one family compare alike.
std::string without_byte_order(const char* name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"big", "little"})
    if (size_t at = s.find(word); at != std::string::npos) s.erase(at, strlen(word));
  return s;
}

struct target_search {
  const zel_target* requested;
  zel_endian wanted;
  const zel_target* best;
};

// An ELF vector of another machine (the generic "elf32-big", say) cannot hold the
// requested target's relocated contents, whose byte order is the machine's own.
bool same_machine(const zel_target* a, const zel_target* b) {
  if (a->flavour != zel_target_elf_flavour) return true;
  auto* x = static_cast<const elf_backend_data*>(a->backend_data);
  auto* y = static_cast<const elf_backend_data*>(b->backend_data);
  return x && y && x->machine == y->machine;
}

}  // namespace

int lang_target_name_similarity(const char* a, const char* b) {
  std::string x = without_byte_order(a), y = without_byte_order(b);
  if (x.empty() || y.empty() || x[0] != y[0]) return 0;
  size_t n = 0;
  while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
  return n == x.size() && n == y.size() ? static_cast<int>(n) * 10 : static_cast<int>(n);
}

int lang_best_target_match(const zel_target* candidate, void* data) {
  auto* search = static_cast<target_search*>(data);
  if (candidate->byteorder != search->wanted ||
      candidate->flavour != search->requested->flavour ||
      !same_machine(candidate, search->requested))
    return 0;
  if (!search->best ||
      lang_target_name_similarity(candidate->name, search->requested->name) >
          lang_target_name_similarity(search->best->name, search->requested->name))
    search->best = candidate;
  return 0;
}

const char* lang_target_of_byte_order(const char* name) {
  if (command_line.endian == endian_unset) return name;
  const zel_target* target = zel_find_target(name, nullptr);
  if (!target) return name;
  zel_endian wanted = command_line.endian == endian_big ? ZEL_ENDIAN_BIG : ZEL_ENDIAN_LITTLE;
  if (target->byteorder == wanted) return name;
  if (target->alternative_target && target->alternative_target->byteorder == wanted)
    return target->alternative_target->name;
  target_search search{target, wanted, nullptr};
  zel_search_for_target(lang_best_target_match, &search);
  if (search.best) return search.best->name;
  link_report("%P: warning: could not find any targets that match endianness requirement\n");
  return name;
}
