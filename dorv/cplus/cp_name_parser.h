// The C++ name parser: demangled text ("ns::C<int>::f(char const*) const") parsed into the
// component trees the demangler builds from mangled names, and trees printed back.
//
// A parse returns an owning tree object: the nodes, the copy of the text their names point
// into, and (for trees that came from the demangler) the demangler's node block and the
// demangled text. Nothing of a tree outlives its object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/demangle.h"

// The parser's own component kinds DCOMP_GLOBAL_CONSTRUCTORS and DCOMP_GLOBAL_DESTRUCTORS
// (70 and 71, over the name that follows) appear only at the root of a tree and are printed
// by cp_comp_to_string, never by the demangler's printer.

struct demangle_parse_info {
  demangle_component* tree = nullptr;

  demangle_parse_info() = default;
  demangle_parse_info(const demangle_parse_info&) = delete;
  demangle_parse_info& operator=(const demangle_parse_info&) = delete;
  ~demangle_parse_info();

  // A new zeroed node owned by this tree.
  demangle_component* new_component();
  // Keeps a copy of a text that names in the tree will point into; returns the copy.
  const char* keep_text(const char* text);
  // Takes over the node block of the demangler's component parser.
  void adopt_demangler_memory(void* memory) { demangler_memory_ = memory; }

 private:
  // Nodes come in chunks of 100, so a parse allocates a few blocks, never one per node.
  struct chunk {
    demangle_component nodes[100];
  };
  std::vector<std::unique_ptr<chunk>> chunks_;
  int used_in_last_ = 100;
  std::vector<std::unique_ptr<char[]>> texts_;
  void* demangler_memory_ = nullptr;
};

// Parses a demangled name. On failure returns null and, when errmsg is given, stores
// "MESSAGE, near `REST'" there (cut to 57 characters before the closing quote). Never
// raises an error.
std::unique_ptr<demangle_parse_info> cp_demangled_name_to_comp(const char* text, std::string* errmsg);

// The tree printed as a demangled name (parameters and qualifiers shown); a new malloc'd
// string the caller frees, or null when the tree cannot be printed.
char* cp_comp_to_string(const demangle_component* tree, int estimated_len);
