// A link driven through the library the way the linker drives it, for the back ends'
// linker tests: callbacks that record what they are told, inputs opened and entered into
// the output vector's link table, input sections placed by indirect link orders, and the
// output closed (written) or dropped.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "zel/link/link.h"

namespace link_test {

// What the callbacks were told, in order ("undefined NAME", "member for NAME", ...).
inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

inline bool undefined_symbol(zel_link_info*, const char* name, zel*, zel_section*, zel_vma, bool) {
  events().push_back(std::string("undefined ") + name);
  return false;
}
inline bool unattached_reloc(zel_link_info*, const char* name, zel*, zel_section*, zel_vma) {
  events().push_back(std::string("unattached ") + name);
  return true;
}
inline bool reloc_overflow(zel_link_info*, zel_link_hash_entry*, const char* name,
                           const char* howto, zel_vma, zel*, zel_section*, zel_vma) {
  events().push_back(std::string("overflow ") + (name ? name : "") + " " + howto);
  return true;
}
inline bool add_archive_element(zel_link_info*, zel*, const char* name) {
  events().push_back(std::string("member for ") + name);
  return true;
}
inline bool multiple_definition(zel_link_info*, const char* name, zel*, zel_section*, zel_vma,
                                zel*, zel_section*, zel_vma) {
  events().push_back(std::string("multiple ") + name);
  return true;
}
inline bool multiple_common(zel_link_info*, const char*, zel*, zel_link_entry_type, zel_vma, zel*,
                            zel_link_entry_type, zel_vma) {
  return true;
}
inline bool add_to_set(zel_link_info*, zel_link_hash_entry*, zel_reloc_code, zel*, zel_section*,
                       zel_vma) {
  return true;
}
inline void message(const char* format, ...) { events().push_back(std::string("message ") + format); }

class Harness {
 public:
  ixo::test::ScratchDir dir;
  std::string path;
  zel_link_callbacks callbacks{};
  zel_link_info info{};
  std::vector<zel*> inputs;
  zel* out = nullptr;

  // Opens the output with TARGET; `free_table` releases the link table the vector made.
  Harness(const char* target, const char* name, bool relocatable,
          void (*free_table)(zel_link_hash_table*))
      : free_table_(free_table) {
    events().clear();
    callbacks.undefined_symbol = undefined_symbol;
    callbacks.unattached_reloc = unattached_reloc;
    callbacks.reloc_overflow = reloc_overflow;
    callbacks.add_archive_element = add_archive_element;
    callbacks.multiple_definition = multiple_definition;
    callbacks.multiple_common = multiple_common;
    callbacks.add_to_set = add_to_set;
    callbacks.message = message;
    info.callbacks = &callbacks;
    info.relocatable = relocatable;
    path = dir.file(name);
    out = zel_openw(path.c_str(), target);
    EXPECT_TRUE(out && zel_set_format(out, zel_object));
    zel_set_arch_mach(out, zel_arch_i386, 0);
    info.output_file = out;
    info.hash = zel_link_hash_table_create(out);
    info.input_files_tail = &info.input_files;
  }
  ~Harness() {
    if (out) finish(false);
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) zel_close(*it);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Opens an object or archive at PATH and enters it, `before_add` given the file first;
  // null when it cannot be read.
  zel* add_path(const std::string& file, const std::function<void(zel*)>& before_add = nullptr) {
    paths_.push_back(file);
    zel* in = zel_openr(paths_.back().c_str(), nullptr);
    bool ok = in && (zel_check_format(in, zel_object) || zel_check_format(in, zel_archive));
    EXPECT_TRUE(ok) << file;
    if (!ok) {
      if (in) zel_close(in);
      return nullptr;
    }
    inputs.push_back(in);
    *info.input_files_tail = in;
    info.input_files_tail = &in->link_next;
    if (before_add) before_add(in);
    added_ = zel_link_add_symbols(in, &info);
    return in;
  }
  // Whether the last input's symbols were entered.
  bool added() const { return added_; }

  bool finish(bool write) {
    bool ok = write ? zel_close(out) : zel_close_all_done(out);
    out = nullptr;
    free_table_(info.hash);
    info.hash = nullptr;
    return ok;
  }
  void place(zel* in, const char* name, zel_section* osec, zel_vma offset) {
    zel_section* isec = zel_get_section_by_name(in, name);
    ASSERT_NE(isec, nullptr) << name;
    isec->output_section = osec;
    isec->output_offset = offset;
    zel_link_order* o = zel_new_link_order(out, osec);
    o->type = zel_indirect_link_order;
    o->offset = offset;
    o->size = isec->size;
    o->u.indirect.section = isec;
    if (offset + isec->size > osec->size) zel_set_section_size(out, osec, offset + isec->size);
  }

 private:
  void (*free_table_)(zel_link_hash_table*);
  std::deque<std::string> paths_;
  bool added_ = false;
};

}  // namespace link_test
