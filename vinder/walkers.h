// Selecting the input sections a wildcard statement names: the files its file pattern
// picks, and in each file the sections its section patterns match, through the walker the
// statement chose when it was built.
#pragma once

#include <span>

#include "vinder/script/tree.h"

// A shell-pattern match when the pattern has wildcard characters, else string equality.
bool lang_name_matches(const char* pattern, const char* name);

// Sets the walker and its slots of a new wildcard statement from its section patterns.
void lang_choose_walker(lang_wild_statement_type* w);
// Forgets the specialised walkers' patterns, for a new script state: the files' indexes
// are made again on their next walk.
void lang_walkers_reset();
// Makes the walkers' index of a file's sections now, while they are fresh in the cache
// (a loaded file is indexed as it is registered).
void lang_index_sections(lang_input_statement_type* file);

// A section of a file as its index keeps it, with the first four bytes of its name (zero
// after its end).
struct section_head {
  uint32_t head;
  zel_section* section;
};
// The file's sections in order, from its index (made again if the file has gained
// sections): a pass over them need not chase each section for the next.
std::span<const section_head> lang_indexed_sections(lang_input_statement_type* file);

// Calls `callback` for every section the statement selects, in the order of the files
// and of each file's sections.
void lang_walk_wildcard(lang_wild_statement_type* w, lang_wildcard_callback callback, void* data);
void lang_walk_wildcard_file(lang_wild_statement_type* w, lang_input_statement_type* file,
                             lang_wildcard_callback callback, void* data);
void lang_walk_wildcard_sections(lang_wild_statement_type* w, lang_input_statement_type* file,
                                 lang_wildcard_callback callback, void* data);

// The walkers, for one file. The general one matches every pattern against every section;
// the others serve statements of one to four patterns that are literal names or prefix
// patterns ("name*" with at least four characters before the asterisk and no backslash)
// no two of which can match one section.
void walk_general(lang_wild_statement_type* w, lang_input_statement_type* file,
                  lang_wildcard_callback callback, void* data);
void walk_one_literal(lang_wild_statement_type* w, lang_input_statement_type* file,
                      lang_wildcard_callback callback, void* data);
void walk_one_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                     lang_wildcard_callback callback, void* data);
void walk_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                       lang_wildcard_callback callback, void* data);
void walk_literal_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                         lang_wildcard_callback callback, void* data);
void walk_literal_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                               lang_wildcard_callback callback, void* data);
void walk_two_literals_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                    lang_wildcard_callback callback, void* data);

// Whether `name` begins with the literal part of the prefix pattern `pattern`.
bool prefix_pattern_match(const char* pattern, const char* name);
// Calls `callback` unless the pattern's EXCLUDE_FILE list names the file (or the
// archive it is a member of).
void lang_consider_section(lang_wild_statement_type* w, wildcard_list* spec, zel_section* section,
                           lang_input_statement_type* file, lang_wildcard_callback callback,
                           void* data);

// While one lasts, a walk of a statement with a specialised walker over every file visits
// only the files whose sections one of its patterns matches: the files and their indexes
// are taken when the outermost one is made, so no input may gain sections meanwhile
// (placing sections adds sections to the output alone); once a file joins the link, the
// walks go over every file again. The link pass holds one over marking the kept sections
// and one over placing them.
class lang_walk_phase {
 public:
  lang_walk_phase();
  ~lang_walk_phase();
  lang_walk_phase(const lang_walk_phase&) = delete;
  lang_walk_phase& operator=(const lang_walk_phase&) = delete;
};
