// The driver of the C++ name parser: the tree storage, the parse with its message, and
// printing trees back.
#include "dorv/cplus/cp_name_parser.h"

#include <cstdlib>
#include <cstring>

#include "dorv/cplus/cp_name_state.h"
#include "support/xmalloc.h"

// Turns demangled C++ text into a component tree and prints such a tree back as text. A parse
// copies its input into the owning object, runs the generated parser over a state that points at
// that object, and moves the root into tree only on success. Nodes and texts go with their
// containers, while the demangler's block is released with free.
demangle_parse_info::~demangle_parse_info() { free(demangler_memory_); }

demangle_component* demangle_parse_info::new_component() {
  // The count starts at 100, so the first call also allocates a chunk. Growing the vector moves
  // only the chunk pointers, so nodes handed out earlier keep their addresses.
  if (used_in_last_ == 100) {
    chunks_.push_back(std::make_unique<chunk>());
    used_in_last_ = 0;
  }
  demangle_component* node = &chunks_.back()->nodes[used_in_last_++];
  std::memset(node, 0, sizeof *node);
  return node;
}

const char* demangle_parse_info::keep_text(const char* text) {
  size_t len = std::strlen(text);
  auto copy = std::make_unique<char[]>(len + 1);
  std::memcpy(copy.get(), text, len + 1);
  texts_.push_back(std::move(copy));
  return texts_.back().get();
}

void cpname_error(cpname_state* st, const char* message) {
  if (st->has_error) return;
  st->has_error = true;
  if (message == nullptr) message = "parse error";
  // The parser's own word for a full stack.
  st->error_message = std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message;
  st->error_lexptr = st->prev_lexptr;
}

std::unique_ptr<demangle_parse_info> cp_demangled_name_to_comp(const char* text, std::string* errmsg) {
  auto info = std::make_unique<demangle_parse_info>();
  cpname_state st;
  st.info = info.get();
  st.lexptr = info->keep_text(text);
  st.prev_lexptr = st.lexptr;
  // A parse can also end with no tree and no recorded error; errmsg is then left untouched.
  if (cpname_parse(&st) != 0 || st.result == nullptr) {
    if (errmsg != nullptr && st.has_error) {
      // The message and the rest of the input, cut to fit a 60-byte buffer.
      std::string message = st.error_message + ", near `" + st.error_lexptr;
      // With the closing quote and a terminating null, 57 characters make 59 bytes.
      if (message.size() > 57) message.resize(57);
      *errmsg = message + "'";
    }
    return nullptr;
  }
  info->tree = st.result;
  return info;
}

char* cp_comp_to_string(const demangle_component* tree, int estimated_len) {
  if (tree == nullptr) return nullptr;
  const char* prefix = nullptr;
  if (tree->type == DCOMP_GLOBAL_CONSTRUCTORS)
    prefix = "global constructors keyed to ";
  else if (tree->type == DCOMP_GLOBAL_DESTRUCTORS)
    prefix = "global destructors keyed to ";
  if (prefix == nullptr) {
    size_t size;
    return cplus_demangle_print(DEMANGLE_PARAMS | DEMANGLE_ANSI, tree, estimated_len, &size);
  }
  size_t size;
  // The root is only a marker, so the name under it is printed and the prefix is joined on by
  // hand.
  char* name = cplus_demangle_print(DEMANGLE_PARAMS | DEMANGLE_ANSI, tree->u.sub.left, estimated_len, &size);
  if (name == nullptr) return nullptr;
  size_t prefix_len = std::strlen(prefix), name_len = std::strlen(name);
  char* result = static_cast<char*>(xmalloc(prefix_len + name_len + 1));
  std::memcpy(result, prefix, prefix_len);
  std::memcpy(result + prefix_len, name, name_len + 1);
  free(name);
  return result;
}
