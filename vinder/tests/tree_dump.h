// A text form of the statement tree for comparisons: one line per statement, with the
// expressions as the tree printer writes them.
#pragma once

#include <string>

#include "vinder/script/tree.h"
#include "vinder/tests/linker_state.h"

namespace vinder_unit {

// Turns the parsed statement tree into indented text that tests can compare as strings.
// dump_statements starts at the global statement_list, dump_list appends a line per statement and
// calls itself for the children of output sections and groups, and print_tree supplies the
// expressions. That last step borrows the global config.map_stream, pointing it at a memory stream
// for the call and then putting the old one back.
inline std::string print_tree(etree_type* tree) {
  MemoryStream out;
  FILE* saved = config.map_stream;
  config.map_stream = out.get();
  expr_print_tree(tree);
  config.map_stream = saved;
  return out.text();
}

inline void dump_list(lang_statement_union_type* s, int depth, std::string& out) {
  for (; s; s = s->header.next) {
    out += std::string(depth * 2, ' ');
    switch (s->header.type) {
      case lang_output_section_statement_enum: {
        auto& os = s->output_section_statement;
        out += "section " + std::string(os.name);
        // Address and load base appear only when the script gave them, so a missing one leaves no
        // label behind.
        if (os.addr_tree) out += " addr " + print_tree(os.addr_tree);
        if (os.load_base) out += " at " + print_tree(os.load_base);
        out += " type " + std::to_string(os.sectype) + " align " +
               std::to_string(os.section_alignment) + " subalign " +
               std::to_string(os.subsection_alignment) + "\n";
        dump_list(os.children.head, depth + 1, out);
        break;
      }
      case lang_assignment_statement_enum:
        out += "assign " + print_tree(s->assignment_statement.exp) + "\n";
        break;
      case lang_input_statement_enum:
        out += "input " + std::string(s->input_statement.filename ? s->input_statement.filename : "-") + "\n";
        break;
      case lang_wild_statement_enum: {
        auto& w = s->wild_statement;
        // A null file name prints as "*". Each pattern follows as name/sort number, then its
        // excluded files marked with '!'. Input sections already placed under the statement are
        // not listed.
        out += "wild " + std::string(w.filename ? w.filename : "*") + (w.keep_sections ? " keep" : "");
        for (wildcard_list* l = w.section_list; l; l = l->next) {
          out += " " + std::string(l->spec.name ? l->spec.name : "*") + "/" +
                 std::to_string(l->spec.sorted);
          for (name_list* e = l->spec.exclude_name_list; e; e = e->next)
            out += " !" + std::string(e->name);
        }
        out += "\n";
        break;
      }
      case lang_data_statement_enum:
        out += "data " + std::to_string(s->data_statement.type) + " " +
               print_tree(s->data_statement.exp) + "\n";
        break;
      case lang_fill_statement_enum:
        // Only the length is written, so two fills of equal size with different bytes dump alike.
        out += "fill " + std::to_string(s->fill_statement.fill->size) + "\n";
        break;
      case lang_group_statement_enum:
        out += "group\n";
        dump_list(s->group_statement.children.head, depth + 1, out);
        break;
      // Other kinds still leave a line with their enum number, so an extra statement shows up in a
      // comparison, though nothing beneath it is dumped.
      default:
        out += "kind " + std::to_string(s->header.type) + "\n";
        break;
    }
  }
}

inline std::string dump_statements() {
  std::string out;
  dump_list(statement_list.head, 0, out);
  return out;
}

}  // namespace vinder_unit
