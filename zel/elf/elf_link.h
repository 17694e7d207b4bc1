// The ELF linker's records: the ELF link hash table and its entries (extending the
// generic ones by embedding), the i386 extensions of both, and the operations through
// which symbol addition, sizing and the final link of ELF output work on them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/elf/elf.h"
#include "zel/link/link.h"
#include "zel/link/stab_merge.h"

// A field that holds a reference count while relocations are scanned and an offset
// (all-ones for none) once the tables are sized.
struct elf_strtab;

// A shared input of the link: the name its DT_NEEDED entry gives (its soname, else the
// name it was found by), whether it is needed only when used (named --as-needed, or
// reached through another library's needs), whether the program uses it, and whether it
// was linked as needed and found not needed, its symbols taken out again.
struct elf_link_needed {
  elf_link_needed* next;
  zel* by;
  const char* name;
  bool as_needed;
  bool used;
  bool no_add_needed;
  bool dropped;
};

// How the linker was told to treat a shared input (set when it is opened).
enum elf_dyn_lib_class : unsigned {
  DYN_NORMAL = 0,
  DYN_AS_NEEDED = 1,
  DYN_DT_NEEDED = 2,  // opened only because another library needs it
  DYN_NO_ADD_NEEDED = 4,
  DYN_NO_NEEDED = 8,
};

union elf_link_refcount {
  int32_t refcount;
  zel_vma offset;
};

struct elf_link_hash_entry {
  zel_link_hash_entry root;
  int32_t output_index;   // -1 until the final link numbers it; -2: written later
  int32_t dynamic_index;  // -1 when not dynamic
  elf_link_refcount got;
  elf_link_refcount plt;
  uint32_t size;
  uint8_t type;   // ELF symbol type
  uint8_t other;  // low two bits: visibility
  unsigned ref_from_object : 1;
  unsigned def_in_object : 1;
  unsigned ref_from_shared : 1;
  unsigned def_in_shared : 1;
  unsigned ref_from_object_nonweak : 1;
  unsigned adjusted : 1;
  unsigned needs_copy_reloc : 1;
  unsigned needs_plt_entry : 1;
  unsigned non_elf_origin : 1;
  unsigned version_hidden : 1;
  unsigned made_local : 1;
  unsigned listed_dynamic : 1;
  unsigned gc_marked : 1;
  unsigned non_got_reference : 1;
  unsigned shared_def_seen : 1;
  unsigned weak_in_shared : 1;
  unsigned needs_pointer_equality : 1;
  uint32_t dynamic_name_index;
  elf_link_hash_entry* strong_alias;
  void* version;             // a shared input's definition: its elf_verdef
  zel_version_tree* vertree;  // a regular definition: its node of the version script
  void* vtable_info;
};
static_assert(std::is_trivially_destructible_v<elf_link_hash_entry>);

struct elf_link_hash_table {
  zel_link_hash_table root;
  bool dynamic_sections_made;
  // A shared input came before any regular one: the dynamic sections are made with the
  // first regular input, which places them like its own sections.
  bool dynamic_sections_wanted;
  bool relocatable_executable;
  zel* dynamic_file;
  int32_t got_initial;
  int32_t plt_initial;
  int32_t got_initial_offset;
  int32_t plt_initial_offset;
  uint32_t dynamic_symbol_count;
  elf_link_hash_entry* got_symbol;
  elf_link_hash_entry* plt_symbol;
  zel_section* tls_section;  // first thread-local output section
  zel_vma tls_size;
  zel_section* eh_frame_hdr;  // made by the linker for --eh-frame-hdr, or null
  // Dynamic linking: the dynamic string table, the shared inputs in the order they were
  // added (with their DT_NEEDED names), the bucket count of ".hash", and the count of
  // section symbols at the head of ".dynsym".
  elf_strtab* dynamic_strings;
  elf_link_needed* needed;
  elf_link_needed** needed_tail;
  // The DT_NEEDED names of the shared inputs, each with the input that needs it.
  elf_link_needed* input_needs;
  elf_link_needed** input_needs_tail;
  zel_vma bucket_count;
  uint32_t dynamic_section_symbols;
  void* merge_info;  // the groups of mergeable input sections (zel/link/merge.h)
  stab_info stabs;   // the merged ".stab" strings and header files of the regular inputs
  // Whether an input gave a global symbol the type of an expression (STT_RELC, STT_SRELC).
  bool complex_symbols;
  // The steps over dynamic symbols alone (elf_link_traverse_dynamic) walk the entries
  // the last full walk for them found, in its order, while `dynamic_changes` (entries
  // made dynamic so far) and the table's entry count are what they were then.
  uint32_t dynamic_changes;
  zel_link_hash_entry** dynamic_walk;
  uint32_t dynamic_walk_count;
  uint32_t dynamic_walk_changes;
  uint32_t dynamic_walk_entries;
  bool dynamic_walk_valid;
};

// Kinds of thread-local GOT use of a symbol (a small bit set; 4 marks initial exec).
enum elf_i386_tls_kind : uint8_t {
  tls_got_none = 0,
  tls_got_normal = 1,
  tls_got_gd = 2,
  tls_got_ie = 4,
  tls_got_ie_pos = 5,
  tls_got_ie_neg = 6,
  tls_got_ie_both = 7,
  tls_got_gdesc = 8,
};
// A kind whose GOT words are a module and offset pair (dynamic access, possibly also
// through descriptors).
inline bool elf_i386_gd_kind(unsigned k) {
  return k == tls_got_gd || k == (tls_got_gd | tls_got_gdesc);
}

struct elf_i386_link_hash_entry {
  elf_link_hash_entry elf;
  // R_386_32 and R_386_PC32 fields of allocated sections that refer to the symbol: the
  // loader relocates them when the symbol turns out to bind outside the output.
  uint32_t abs_relocs;
  uint32_t pc_relocs;
  // Which of those lie in read-only sections (1 an absolute one, 2 a pc-relative one): a
  // loader relocation there is a text relocation.
  uint8_t readonly_relocs;
  uint8_t tls_type;
  // Where its TLS descriptor lies in ".got.plt", counted from `got_plt_jump_table_size`;
  // all-ones when it has none. Bit 0 is set once the descriptor is filled.
  zel_vma tlsdesc_got;
  // Whether a regular input's code or data refers to the symbol by a call, an address or
  // a GOT word: an indirect function that binds in a dynamic output then needs an ".iplt"
  // entry.
  uint8_t referenced;
  // An indirect function that binds in the output: the offset of its entry in ".iplt"
  // (all-ones when it has none). Every reference to the function goes through that entry.
  zel_vma iplt;
};

struct elf_i386_link_hash_table {
  elf_link_hash_table elf;
  zel_section* got_section;
  zel_section* got_plt_section;
  zel_section* got_reloc_section;
  zel_section* plt_section;
  zel_section* plt_reloc_section;
  // The loader's relocations of section fields (".rel.data"), of copied variables
  // (".rel.bss", programs only), and the space of the copies (".dynbss").
  zel_section* data_reloc_section;
  zel_section* copy_reloc_section;
  zel_section* dynbss_section;
  // The entries of indirect functions in a static link and their relocations.
  zel_section* iplt_section;
  zel_section* iplt_reloc_section;
  // "__rel_iplt_start" and "__rel_iplt_end": the bounds of ".rel.iplt", through which a
  // static program's start-up code applies its R_386_IRELATIVE records.
  elf_link_hash_entry* rel_iplt_start;
  elf_link_hash_entry* rel_iplt_end;
  // "_TLS_MODULE_BASE_" once the linker defined it: the start of this module's TLS block,
  // to which local-dynamic code reached through a TLS descriptor adds its offsets.
  elf_link_hash_entry* tls_module_base;
  // VxWorks: the PLT's relocations for the loader of an executable, which are not loaded
  // (".rel.plt.unloaded"), and the byte that fills the end of the first PLT entry.
  zel_section* plt_unloaded_relocs;
  bool is_vxworks;
  uint8_t plt0_pad_byte;
  // The count of jump slots, which is also the number of the next R_386_TLS_DESC record
  // of ".rel.plt" (those follow the jump slots' records).
  uint32_t next_tls_desc_index;
  elf_link_refcount tls_ldm_got;
  // The bytes of ".got.plt" before the TLS descriptors: the header and every slot.
  zel_vma got_plt_jump_table_size;
  sym_cache local_section_cache;
  // The input sections with fields the loader relocates (a nonzero `dynamic_relocs`), as
  // the scan first counts one in each.
  zel_section** dynamic_reloc_sections;
  uint32_t dynamic_reloc_section_count;
  uint32_t dynamic_reloc_section_room;
  // The entries the GOT sizing gave GOT words, in walk order (set only once it is done):
  // no entry gets any later, so the finishing of GOT words walks these alone.
  zel_link_hash_entry** got_entries;
  uint32_t got_entry_count;
  uint32_t got_entry_room;
  bool got_entries_valid;
  // The counts of loader relocations were lowered for the edited ".eh_frame" sections.
  bool eh_frame_relocs_dropped;
};

// A link-once group of a file and the hash of its signature, which both the table of
// groups already linked and the link hash table (for the signature symbol) look up.
struct elf_group_key {
  zel_section* group;
  uint32_t hash;
};

// What the linker keeps per ELF input file: its global entries by symbol index minus
// the first global's index, its link-once groups, and the GOT use of its local symbols.
struct elf_link_file_data {
  elf_link_hash_entry** sym_hashes;
  uint32_t sym_hash_count;
  // The file's link-once groups in section order, hashed when the first of them is
  // registered (elf_already_linked.cc); `group_key_next` is the next one due.
  elf_group_key* group_keys;
  uint32_t group_key_count;
  uint32_t group_key_next;
  elf_link_refcount* local_got;
  uint8_t* local_got_tls_type;
  // Where each local symbol's TLS descriptor lies, as `tlsdesc_got` of an entry.
  zel_vma* local_tlsdesc_got;
  uint32_t local_got_count;
};

inline bool is_elf_hash_table(const zel_link_hash_table* t) {
  return t && t->kind == zel_link_table_elf;
}
inline elf_link_hash_table* elf_hash_table(const zel_link_info* info) {
  return reinterpret_cast<elf_link_hash_table*>(info->hash);
}
inline elf_link_hash_entry* elf_entry(zel_link_hash_entry* h) {
  return reinterpret_cast<elf_link_hash_entry*>(h);
}
// Follows indirect and warning links to the entry that stands for the symbol; inline for
// the common entry that links nowhere.
elf_link_hash_entry* elf_follow_links(elf_link_hash_entry* h);
inline elf_link_hash_entry* elf_real_entry(elf_link_hash_entry* h) {
  if (h && (h->root.type == zel_link_entry_indirect || h->root.type == zel_link_entry_warning))
    return elf_follow_links(h);
  return h;
}
inline unsigned elf_visibility(const elf_link_hash_entry* h) { return h->other & 3; }
// The entry a traversal step works on: a warning entry's target; null for indirect and
// new entries, which the steps pass over.
inline elf_link_hash_entry* elf_step_entry(zel_link_hash_entry* root) {
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root || root->type == zel_link_entry_indirect || root->type == zel_link_entry_new)
    return nullptr;
  return elf_entry(root);
}

// The per-file link data of an ELF input (made on first use in the file's arena).
elf_link_file_data* elf_link_data(zel* file);

// ---- The table and its entries (elf_link_hash.cc) ----
zel_hash_entry* _zel_elf_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                           const char* name);
bool _zel_elf_link_hash_table_init(elf_link_hash_table* table, zel* file,
                                   zel_hash_newfunc_t newfunc, unsigned entry_size);
zel_link_hash_table* _zel_elf_link_hash_table_create(zel* file);
// The table's own memory and what it holds outside it, freed after the output is closed
// (a format that writes its symbols at the close takes their names from the table).
void _zel_elf_link_hash_table_free(zel_link_hash_table* table);
// The groups of merged input sections, whose records live in the output's memory: freed
// before the output is closed, once the link is written.
void zel_elf_link_free_merge_info(zel_link_info* info);
void _zel_elf_link_hash_hide_symbol(zel_link_info* info, elf_link_hash_entry* h,
                                    bool force_local);
// Hides a symbol and takes it out of the dynamic symbols (its dynamic name is dropped).
void elf_force_local(zel_link_info* info, elf_link_hash_entry* h);
void _zel_elf_link_hash_copy_indirect(zel_link_info* info, elf_link_hash_entry* dir,
                                      elf_link_hash_entry* ind);
// A symbol a script assigns from another takes that one's ELF type (a function's alias is
// a function).
void _zel_elf_copy_link_hash_symbol_type(zel* file, zel_link_hash_entry* dest, zel_link_hash_entry* src);
elf_link_hash_entry* _zel_elf_define_linkage_sym(zel* file, zel_link_info* info,
                                                 zel_section* sec, const char* name);
bool _zel_elf_create_got_section(zel* file, zel_link_info* info);
// The section `name` that the linker made in `file` (an input section of that name may
// come first in the file).
zel_section* _zel_elf_linker_section(zel* file, const char* name);
bool zel_elf_record_link_assignment(zel* output, zel_link_info* info, const char* name,
                                    bool provide, bool hidden);
void _zel_elf_link_just_syms(zel_section* sec, zel_link_info* info);

// ---- Symbol addition (elf_link_add.cc, elf_link_archive.cc) ----
bool zel_elf_link_add_symbols(zel* file, zel_link_info* info);
// The generic vectors' symbol addition: refuses inputs that carry relocations.
bool elf32_generic_link_add_symbols(zel* file, zel_link_info* info);
// The generic vectors' final link: a relocatable link only.
bool elf32_generic_final_link(zel* output, zel_link_info* info);
bool elf_link_add_object_symbols(zel* file, zel_link_info* info);
bool elf_link_add_archive_symbols(zel* file, zel_link_info* info);
elf_link_hash_entry* _zel_elf_archive_symbol_lookup(zel* file, zel_link_info* info,
                                                    const char* name);
// Reads a section's relocations as internal records (one per raw entry); the result is
// malloc'd unless `internal` was given.
elf_rela* _zel_elf_link_read_relocs(zel* file, zel_section* sec, elf_rela* internal);
// The tables a section's relocations were read from, REL or RELA (a section may carry
// one of each): its first table's entries come first, then its second's.
struct elf_reloc_tables {
  uint32_t first_count;
  bool first_rela, second_rela;
  explicit elf_reloc_tables(const elf_section_data* esd)
      : first_count(esd->rel_header.sh_entsize ? esd->rel_header.sh_size / esd->rel_header.sh_entsize : 0),
        first_rela(esd->rel_header.sh_type == SHT_RELA),
        second_rela(esd->rel_header2 ? esd->rel_header2->sh_type == SHT_RELA : first_rela) {}
  // Whether the i-th relocation came from a RELA table, and whether any did.
  bool rela(uint32_t i) const { return i < first_count ? first_rela : second_rela; }
  bool any_rela() const { return first_rela || second_rela; }
};
// One table of relocations after another, read into memory that is kept for the next:
// a table larger than any before is read into memory of its own (checked and allocated
// as _zel_elf_link_read_relocs does), which then takes the place of the old.
struct elf_reloc_buffer {
  elf_rela* at = nullptr;
  uint32_t room = 0;
  elf_reloc_buffer() = default;
  elf_reloc_buffer(const elf_reloc_buffer&) = delete;
  elf_reloc_buffer& operator=(const elf_reloc_buffer&) = delete;
  ~elf_reloc_buffer();
  // The section's relocations, valid until the next read; null with the error set.
  elf_rela* read(zel* file, zel_section* sec);
};

// ---- Link-once sections and groups (elf_already_linked.cc) ----
void _zel_elf_section_already_linked(zel* file, zel_section* sec, zel_link_info* info);
// Whether two sections define the same symbols: the same names, bindings, types and
// visibilities (a link-once section and a one-member group of the same function).
bool zel_elf_match_symbols_in_sections(zel_section* s1, zel_section* s2, zel_link_info* info);
// Whether a section of `b` may join an output section `sa` of `a` by their ELF section
// types (equal, or one not typed yet); true when either is missing or not ELF.
bool _zel_elf_match_sections_by_type(const zel* a, const zel_section* sa, const zel* b, const zel_section* sb);
// The kept copy of a dropped section when it can stand for it (same size), else null;
// the section's `kept_instead` is set to the answer.
zel_section* _zel_elf_check_kept_section(zel_section* sec, zel_link_info* info);

// ---- References into dropped sections (elf_discarded_refs.cc) ----
// What a reference into a dropped section gets, by the section holding it: a message
// (the link fails), the kept copy in its place, both, or neither.
constexpr unsigned ZEL_DISCARDED_COMPLAIN = 1, ZEL_DISCARDED_RETARGET = 2;
unsigned _zel_elf_default_action_discarded(zel_section* sec);
// Sections whose own editing already drops what describes dropped code.
bool elf_section_ignore_discarded_relocs(zel_section* sec);

// ---- Call-frame information (elf_eh_frame.cc) ----
// Parses every input ".eh_frame", drops the FDEs of discarded code, merges identical CIEs
// and sizes ".eh_frame_hdr"; true when a section's size changed.
bool zel_elf_discard_info(zel* output, zel_link_info* info);
// Drops the merged ".stab" entries of functions and variables in discarded sections
// (elf_discard_stabs.cc); whether any went. *failed when an input's symbols could not be
// read.
bool elf_discard_stabs(zel_link_info* info, bool* failed);
bool zel_elf_reloc_symbol_deleted_p(zel_vma offset, void* cookie);
// Writes a parsed ".eh_frame" (its relocated contents) with its kept entries moved.
bool _zel_elf_write_section_eh_frame(zel* output, zel_link_info* info, zel_section* sec,
                                     uint8_t* contents);
bool _zel_elf_write_section_eh_frame_hdr(zel* output, zel_link_info* info);
// The default of the back ends' hooks that allow absolute pointers of ".eh_frame" to be
// rewritten pc-relative in a shared object.
bool _zel_elf_can_make_relative(zel* file, zel_link_info* info, zel_section* sec);
// Where a byte of a parsed ".eh_frame" lies after its entries moved: kEhFrameRemoved
// when its entry was dropped, kEhFrameNoReloc for a field rewritten pc-relative (which
// needs no relocation in the output).
constexpr zel_vma kEhFrameRemoved = static_cast<zel_vma>(-1);
constexpr zel_vma kEhFrameNoReloc = static_cast<zel_vma>(-2);
zel_vma _zel_elf_eh_frame_section_offset(const zel_section* sec, zel_vma offset);
// Where a byte of an input section lies once the link edited the section: a merged
// ".stab" moves its entries (kEhFrameRemoved for a removed one), a parsed ".eh_frame" as
// above; any other section is unchanged.
zel_vma _zel_elf_section_offset(const zel_section* sec, zel_vma offset);

// ---- Mergeable sections (elf_merge.cc) ----
// Registers and merges the SEC_MERGE input sections (the target's merge operation);
// moves the symbols defined in merged sections to their merged places; the position in
// its (possibly new) section of a local symbol's value plus `addend`.
bool _zel_elf_merge_sections(zel* output, zel_link_info* info);
void _zel_elf_link_sec_merge_syms(zel* output, zel_link_info* info);
zel_vma _zel_elf_rel_local_sym(zel* output, const elf_sym* sym, zel_section** psec,
                               zel_vma addend);

// ---- Program-property notes (elf_property_notes.cc) ----
// Keeps the inputs' property notes once when every regular input has the same ones, else
// drops them all; false when a note cannot be read.
bool _zel_elf_merge_property_notes(zel_link_info* info);

// ---- Sizing before the layout (elf_link_size.cc) ----
// The first thread-local output section, remembered as the link's TLS section before the
// layout; null when there is none.
zel_section* _zel_elf_tls_setup(zel* output, zel_link_info* info);
// Sizes the dynamic sections and appends the entries of ".dynamic"; *interp is set to
// the ".interp" section of a dynamic program, for the caller to fill.
bool zel_elf_size_dynamic_sections(zel* output, const char* soname, const char* rpath,
                                   const char* filter, const char* const* auxiliary_filters,
                                   zel_link_info* info, zel_section** interp,
                                   zel_version_tree* verdefs);
// Symbol versions (elf_link_versions.cc): every regular definition's version node (the
// nodes may grow by versions named in a program's symbols); the version definitions
// of ".rez.version_d" (their string indexes made offsets once the strings are final);
// the ".rez.version" index of a dynamic symbol.
bool elf_link_assign_versions(zel* output, zel_link_info* info, zel_version_tree** verdefs);
bool elf_link_size_version_definitions(zel* output, zel_link_info* info, const char* soname,
                                       zel_version_tree* verdefs);
void elf_finalize_version_definitions(zel* output, elf_strtab* strs, zel_section* s);
unsigned elf_output_version_index(const zel_link_info* info, const elf_link_hash_entry* h);
// Marks a symbol that the dynamic list (or --dynamic-list-data) keeps dynamic; `sym` is
// its ELF symbol when it comes from an input.
void zel_elf_link_mark_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h,
                                      const elf_sym* sym);

// ---- The final link (elf_final_link.cc, elf_link_input.cc, elf_link_symbols.cc) ----
bool zel_elf_final_link(zel* output, zel_link_info* info);
// An output address: a section's output section address plus its offset there.
inline zel_vma elf_section_address(const zel_section* s) {
  return s->output_section ? s->output_section->vma + s->output_offset : 0;
}
// Whether a section was dropped from the link (a discarded group member, /DISCARD/).
inline bool elf_discarded_section(const zel_section* sec) {
  return sec && !zel_is_abs_section(sec) && sec->output_section == &zel_abs_section &&
         sec->sec_info_kind != ZEL_SEC_INFO_MERGE && sec->sec_info_kind != ZEL_SEC_INFO_JUST_SYMS;
}

// ---- i386 (elf32_i386_link.cc, elf32_i386_scan.cc, elf32_i386_relocate.cc) ----
zel_link_hash_table* elf_i386_link_hash_table_create(zel* file);
zel_link_hash_table* elf_i386_vxworks_link_hash_table_create(zel* file);
inline elf_i386_link_hash_table* elf_i386_hash_table(const zel_link_info* info) {
  return reinterpret_cast<elf_i386_link_hash_table*>(info->hash);
}
bool elf_i386_check_relocs(zel* file, zel_link_info* info, zel_section* sec,
                           const elf_rela* relocs);
bool elf_i386_size_dynamic_sections(zel* output, zel_link_info* info);
// Defines "_TLS_MODULE_BASE_" when the link has TLS and some input refers to it.
bool elf_i386_always_size_sections(zel* output, zel_link_info* info);
bool elf_i386_relocate_section(zel* output, zel_link_info* info, zel* input, zel_section* sec,
                               uint8_t* contents, elf_rela* relocs, elf_sym* local_syms,
                               zel_section** local_sections);
// Makes ".got" and ".got.plt" (and for indirect functions ".iplt" and ".rel.iplt") in
// the dynamic file, which `file` becomes when there is none yet.
bool elf_i386_create_got(zel* file, zel_link_info* info);
bool elf_i386_create_iplt(zel* file, zel_link_info* info);
// The address a relocation of `r_type` against an indirect function with an ".iplt"
// entry reaches: the entry (in position-independent output, the part a call through
// the PLT may take, which has the caller's GOT base in %ebx).
zel_vma elf_i386_iplt_target(const zel_link_info* info, const elf_i386_link_hash_entry* h,
                             unsigned r_type);
bool elf_i386_finish_dynamic_sections(zel* output, zel_link_info* info);
void elf_i386_copy_indirect_symbol(zel_link_info* info, elf_link_hash_entry* dir,
                                   elf_link_hash_entry* ind);
// Dynamic linking (elf32_i386_dynamic.cc): whether references to a symbol bind within
// the output, the loader's relocation a GOT word or a field of the given type needs
// (R_386_NONE for none), the sections and the sizing, and the finishing.
bool elf_i386_binds_here(const zel_link_info* info, elf_link_hash_entry* h);
unsigned elf_i386_got_reloc_type(const zel_link_info* info, elf_link_hash_entry* h);
unsigned elf_i386_dynamic_reloc_type(const zel_link_info* info, elf_link_hash_entry* h,
                                     unsigned r_type);
bool elf_i386_create_dynamic_sections(zel* dynobj, zel_link_info* info);
bool elf_i386_adjust_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h);
// A PLT entry for a function called or addressed that binds outside the output.
void elf_i386_allocate_plt(zel_link_info* info, elf_link_hash_entry* h);
// The loader's relocations of global entries' GOT words and of the section fields that
// refer to them.
struct elf_i386_reloc_counts {
  zel_size_type got_bytes = 0;
  zel_size_type data_bytes = 0;
  bool textrel = false;
};
void elf_i386_count_entry_relocs(const zel_link_info* info, elf_link_hash_entry* h,
                                 elf_i386_reloc_counts* counts);
// The sizes of the loader's relocation sections, the entries' share counted during the
// GOT sizing's walk (`entries`), or else in a walk of its own.
bool elf_i386_size_dynamic_relocs(zel_link_info* info, const elf_i386_reloc_counts* entries);
// Takes back the counts of loader relocations of ".eh_frame" fields that its editing
// made needless (once, before the sizing counts them).
void elf_i386_drop_eh_frame_relocs(zel_link_info* info);
// Counts a field of input section `sec` that the loader relocates.
bool elf_i386_count_dynamic_reloc(elf_i386_link_hash_table* htab, zel_section* sec);
bool elf_i386_add_dynamic_tags(zel_link_info* info);
void elf_i386_emit_dynamic_reloc(zel* output, zel_link_info* info, zel_vma address,
                                 unsigned symbol, unsigned type);
void elf_i386_emit_got_reloc(zel* output, zel_link_info* info, zel_vma address,
                             unsigned symbol, unsigned type);
// What finishing a dynamic symbol does to the symbol written for it, in ".dynsym" and
// ".symtab" alike: a PLT entry's symbol is undefined, at the entry when the program needs
// one address for the function; _DYNAMIC and the GOT symbol are absolute.
void elf_i386_finish_output_symbol(zel_link_info* info, elf_link_hash_entry* h, elf_sym* sym);
bool elf_i386_finish_dynamic_symbol(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                                    elf_sym* sym);
bool elf_i386_finish_dynamic_table(zel* output, zel_link_info* info);
// The ".rel.plt.unloaded" records of a VxWorks executable: two for the first PLT entry's
// absolute operands, then two per entry (its GOT-slot operand, and the slot itself).
bool elf_i386_vxworks_finish_unloaded_relocs(zel* output, zel_link_info* info);
// The types of TLS accesses whose model a link may change; others pass unchanged.
inline bool elf_i386_tls_changeable(unsigned r_type) {
  switch (r_type) {
    case R_386_TLS_GD:
    case R_386_TLS_GOTDESC:
    case R_386_TLS_DESC_CALL:
    case R_386_TLS_IE_32:
    case R_386_TLS_IE:
    case R_386_TLS_GOTIE:
    case R_386_TLS_LDM: return true;
    default: return false;
  }
}
// The access model an i386 TLS relocation may use instead of its own (elf32_i386_tls.cc):
// *r_type is changed when the code around the relocation allows it. `contents` is null
// while relocations are scanned; in the relocation pass it is the section's contents and
// `kind` the symbol's final TLS GOT kind.
bool elf_i386_tls_transition(zel_link_info* info, zel* file, zel_section* sec,
                             const uint8_t* contents, elf_shdr* symtab, const elf_rela* rel,
                             const elf_rela* end, elf_link_hash_entry* h, unsigned* r_type,
                             unsigned kind);
// Thread-local GOT words (elf32_i386_tls_got.cc): whether the loader must complete a
// variable's accesses (a shared object, or a variable bound outside the output), the
// number of loader relocations its GOT words of `kind` need, and filling them (with
// their relocations) at `off` in ".got" for the variable at `value`.
bool elf_i386_tls_needs_loader(const zel_link_info* info, elf_link_hash_entry* h);
// The dynamic symbol the loader resolves a thread-local field against: the variable's
// dynamic index when it binds outside the output, else 0 (this module).
unsigned elf_i386_loader_symbol(const zel_link_info* info, elf_link_hash_entry* h);
unsigned elf_i386_tls_got_relocs(const zel_link_info* info, elf_link_hash_entry* h,
                                 unsigned kind);
void elf_i386_fill_tls_got(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                           unsigned kind, zel_vma off, zel_vma value);
// TLS descriptors: whether a variable of `kind` is reached through one (descriptor code
// is kept only in a shared object), and filling the one at `desc` (as `tlsdesc_got`) with
// its R_386_TLS_DESC record for the variable at `value`; false when sizing gave no room.
bool elf_i386_uses_tls_descriptor(const zel_link_info* info, unsigned kind);
bool elf_i386_fill_tls_descriptor(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                                  zel_vma desc, zel_vma value);
// The offset of a symbol below the thread pointer, and the start of the TLS block.
zel_vma elf_i386_tpoff(const zel_link_info* info, zel_vma address);
zel_vma elf_i386_dtpoff_base(const zel_link_info* info);

// ---- VxWorks (elf_vxworks.cc) ----
// The loader of VxWorks resolves "__GOTT_BASE__" and "__GOTT_INDEX__" itself: references
// to them are weak while the link runs and written as global ones.
bool elf_vxworks_gott_symbol_p(zel* file, const char* name);
bool elf_vxworks_add_symbol_hook(zel* file, zel_link_info* info, elf_sym* sym,
                                 const char** name, uint32_t* flags, zel_section** sec,
                                 zel_vma* value);
int elf_vxworks_link_output_symbol_hook(zel_link_info* info, const char* name, elf_sym* sym,
                                        zel_section* input_sec, elf_link_hash_entry* h);
// Makes the unloaded PLT relocation section of an executable (returned through
// *unloaded, else null) and keeps the GOT and PLT symbols in the output's symbols.
bool elf_vxworks_create_dynamic_sections(zel* dynobj, zel_link_info* info,
                                         zel_section** unloaded);
void elf_vxworks_final_write_processing(zel* file, bool linker);
// Kept relocations of a program or shared object against symbols that only shared
// inputs define, in sections placed in the output, are made against those sections.
bool elf_vxworks_emit_relocs(zel* output, zel_section* input_section, elf_shdr* rel_hdr,
                             elf_rela* relocs, elf_link_hash_entry** entries);
// The entries of ".dynamic" that describe the thread-local sections ".tls_data" and
// ".tls_vars"; filling one of them (false for any other tag).
bool elf_vxworks_add_dynamic_entries(zel* output, zel_link_info* info);
bool elf_vxworks_finish_dynamic_entry(zel* output, elf_dyn* dyn);

// ---- Dynamic sections and symbols (elf_link_dynamic.cc) ----
bool _zel_elf_link_create_dynamic_sections(zel* file, zel_link_info* info);
bool zel_elf_link_record_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h);
// Every change that gives an entry a dynamic index is counted here.
inline void elf_note_dynamic_change(zel_link_info* info) {
  ++elf_hash_table(info)->dynamic_changes;
}
// Calls `func` for the entries of the link hash table that are dynamic, or warnings
// (which may lead to a dynamic one), in the order of zel_link_hash_traverse: for steps
// that act on dynamic symbols alone and add no entry. A program has few dynamic symbols
// among many: the walk over the whole table is made once and its finds kept until an
// entry is added or made dynamic.
void elf_link_traverse_dynamic(zel_link_info* info, bool (*func)(zel_link_hash_entry*, void*),
                               void* data);
// zel_link_hash_traverse for any step, noting the dynamic entries for the steps over
// dynamic symbols that follow.
void elf_link_traverse_noting_dynamic(zel_link_info* info,
                                      bool (*func)(zel_link_hash_entry*, void*), void* data);
bool _zel_elf_add_dynamic_entry(zel_link_info* info, uint32_t tag, zel_vma value);
// Numbers the dynamic symbols (section symbols, forced locals, then globals); the count
// of section symbols goes to *section_count.
uint32_t _zel_elf_link_renumber_dynsyms(zel* output, zel_link_info* info,
                                        uint32_t* section_count);
// Reads a shared input's DT_SONAME and run path into its ELF data (once).
bool elf_read_dynamic_names(zel* file);
// -1 on failure, 0 when a library of the same DT_NEEDED name is already in the link, 1
// otherwise, with *entry its record in the table's list of shared inputs.
int elf_link_begin_shared_input(zel* file, zel_link_info* info, elf_link_needed** entry);
// The trial of a library linked as needed (elf_link_as_needed.cc): the table saved
// before its symbols are added (INPUT_NEEDS_TAIL: where the list of its own needs
// began), and put back when none of them was wanted.
struct elf_as_needed_snapshot;
elf_as_needed_snapshot* elf_as_needed_save(zel_link_info* info, zel* file,
                                           elf_link_needed** input_needs_tail);
void elf_as_needed_restore(zel_link_info* info, zel* file, elf_as_needed_snapshot* snapshot);
void elf_as_needed_free(elf_as_needed_snapshot* snapshot);
// The name a shared input's dynamic symbol is entered under, given its version word;
// null to leave the symbol out, or with *failed (and zel's error) when the word names no
// version of the file or memory ran out.
const char* elf_shared_symbol_name(zel* file, const elf_sym& isym, const char* name, uint16_t versym,
                                   bool definition, elf_verdef** verdef, bool* failed);
// The version words of a shared file's first COUNT dynamic symbols, from its version
// table (malloc'd, freed by the caller). Null when it has no table that covers them; null
// with zel's error set and *unreadable when the table cannot be read.
uint8_t* elf_read_versyms(zel* file, size_t count, bool* unreadable);
// The DT_NEEDED list and run paths of the shared inputs, for the linker's search of
// the libraries the inputs need.
const elf_link_needed* zel_elf_get_needed_list(zel* output, zel_link_info* info);
// One shared object's own DT_NEEDED names (null for other files); false when its
// ".dynamic" cannot be read.
bool zel_elf_get_zel_needed_list(zel* file, const elf_link_needed** list);
const char* zel_elf_get_runpath(zel* file);
const char* zel_elf_get_dt_soname(zel* file);
void zel_elf_set_dyn_lib_class(zel* file, unsigned lib_class);
unsigned zel_elf_get_dyn_lib_class(zel* file);
void zel_elf_set_dt_needed_name(zel* file, const char* name);
// The address a dynamic symbol is given in ".dynsym" and the final link's dynamic
// symbol output (elf_dynsym_hash.cc).
bool zel_elf_size_dynsym_hash_dynstr(zel* output, zel_link_info* info);
bool _zel_elf_hash_symbol(elf_link_hash_entry* h);
uint32_t compute_bucket_count(zel_link_info* info, const uint32_t* codes, uint32_t n, bool rez);
bool elf_output_dynamic_symbols(zel* output, zel_link_info* info);
// Sorts ".rel.dyn" (relative relocations first); the count of relative ones.
unsigned elf_link_sort_relocs(zel* output, zel_link_info* info, zel_section** psec);
// Whether references to a symbol bind within the output, and whether it is dynamic.
bool _zel_elf_symbol_refs_local_p(elf_link_hash_entry* h, zel_link_info* info,
                                  bool local_protected);
bool _zel_elf_dynamic_symbol_p(elf_link_hash_entry* h, zel_link_info* info,
                               bool ignore_protected);
bool _zel_elf_adjust_dynamic_copy(elf_link_hash_entry* h, zel_section* dynbss);
