// Short import records of PE import libraries: a 20-byte header naming one imported symbol
// and its DLL, which recognition turns into the small COFF object the record stands for.
// The object has an import lookup entry (".idata$4"), an import address entry
// (".idata$5"), for imports by name a hint/name entry (".idata$6") that both point at by
// rva32 relocations, and for code imports a jump stub (".text") through the address entry.
//
// Record layout, little-endian: 0x0000 0xffff, version, machine, time stamp, size of the
// names that follow, ordinal or hint, type word (bits 0-1 import type: 0 code, 1 data,
// 2 constant; bits 2-4 name type: 0 ordinal, 1 name, 2 name without prefix, 3 undecorated),
// then the symbol name and the DLL name, each NUL-terminated.
//
// The object lives in one zeroed block of the file's arena, carved into regions for the
// symbol records, conversion table, native entries, symbol pointers, external entries,
// relocations and strings, then the section data; the file reads from that block from then
// on. The buffers closing frees (external symbols, strings, cached relocations) are heap
// copies so that the ordinary clean-up of a COFF file applies.
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/coff/coff_backend.h"

namespace {

constexpr unsigned MAX_SYMS = 8;
constexpr unsigned MAX_RELOCS = 8;
// The bytes read at a time after an import record.
constexpr uint32_t kTrailChunk = 4096;

struct ilf_jump_template {
  uint16_t machine;
  uint8_t data[32];
  unsigned size;
  unsigned offset;  // of the 32-bit address field
};

// ff 25 <addr32>: jmp *addr; then two no-ops.
const ilf_jump_template jtab[] = {
    {IMAGE_FILE_MACHINE_I386, {0xff, 0x25, 0x00, 0x00, 0x00, 0x00, 0x90, 0x90}, 8, 2},
    {0, {}, 0, 0},
};

struct ilf_build_state {
  zel* file;
  zel_in_memory* bim;
  coff_symbol_record* sym_cache;
  coff_symbol_record* sym_ptr;
  uint32_t* sym_table;
  uint32_t* table_ptr;
  coff_table_entry* native_syms;
  coff_table_entry* native_ptr;
  coff_symbol_record** sym_ptr_table;
  coff_symbol_record** sym_ptr_ptr;
  uint8_t* esym_table;
  uint8_t* esym_ptr;
  zel_reloc_entry* reltab;
  coff_reloc_record* int_reltab;
  char* string_table;
  char* string_ptr;
  char* end_string_ptr;
  uint8_t* data;
  uint8_t* end_data;
  unsigned sym_index;
  unsigned relcount;
  int sec_index;
  unsigned section_symbol[MAX_SYMS];  // by section target index: its own symbol's index
};

constexpr unsigned round4(size_t n) { return static_cast<unsigned>((n + 3) & ~size_t{3}); }

void pe_ILF_make_a_symbol_reloc(ilf_build_state* st, zel_vma address, zel_reloc_code code,
                                zel_symbol** sym, unsigned sym_index) {
  if (st->relcount >= MAX_RELOCS) {
    zel_assert(__FILE__, __LINE__);
    return;
  }
  zel_reloc_entry* entry = st->reltab + st->relcount;
  coff_reloc_record* internal = st->int_reltab + st->relcount;
  entry->address = address;
  entry->addend = 0;
  entry->howto = st->file->target->reloc_type_lookup(st->file, code);
  entry->symbol_slot = sym;
  internal->r_vaddr = static_cast<uint32_t>(address);
  internal->r_symndx = static_cast<int32_t>(sym_index);
  internal->r_type = entry->howto != nullptr ? static_cast<uint16_t>(entry->howto->type) : 0;
  ++st->relcount;
}

void pe_ILF_make_a_reloc(ilf_build_state* st, zel_vma address, zel_reloc_code code,
                         zel_section* section) {
  unsigned index = st->section_symbol[section->format_index];
  pe_ILF_make_a_symbol_reloc(st, address, code,
                             reinterpret_cast<zel_symbol**>(st->sym_ptr_table + index), index);
}

// Hands the pending relocations to SECTION; the next ones start after them.
bool pe_ILF_save_relocs(ilf_build_state* st, zel_section* section) {
  coff_section_extra* extra = coff_section_data(section);
  auto* relocs =
      static_cast<coff_reloc_record*>(zel_malloc2(st->relcount, sizeof(coff_reloc_record)));
  if (relocs == nullptr) return false;
  std::memcpy(relocs, st->int_reltab, st->relcount * sizeof(coff_reloc_record));
  extra->relocs = relocs;
  extra->keep_relocs = true;
  section->relocations = st->reltab;
  section->relocation_count = st->relcount;
  section->flags |= SEC_RELOC;
  st->reltab += st->relcount;
  st->int_reltab += st->relcount;
  st->relcount = 0;
  return true;
}

void pe_ILF_make_a_symbol(ilf_build_state* st, const char* prefix, const char* symbol_name,
                          zel_section* section, uint32_t extra_flags) {
  if (st->sym_index >= MAX_SYMS) {
    zel_assert(__FILE__, __LINE__);
    return;
  }
  size_t len = std::strlen(prefix) + std::strlen(symbol_name) + 1;
  if (st->string_ptr + len > st->end_string_ptr) {
    zel_assert(__FILE__, __LINE__);
    return;
  }
  char* name = st->string_ptr;
  std::strcpy(name, prefix);
  std::strcat(name, symbol_name);
  st->string_ptr += len;
  if (section == nullptr) section = &zel_und_section;
  uint8_t sclass = (extra_flags & SYM_LOCAL) ? C_STAT : C_EXT;
  int16_t scnum = static_cast<int16_t>(section->format_index);
  if (section == &zel_und_section) scnum = 0;

  uint8_t* esym = st->esym_ptr;
  H_PUT_32(st->file, 0, esym);
  H_PUT_32(st->file, static_cast<uint32_t>(name - st->string_table), esym + 4);
  H_PUT_16(st->file, static_cast<uint16_t>(scnum), esym + 12);
  esym[16] = sclass;

  coff_table_entry* native = st->native_ptr;
  native->u.syment.n_sclass = sclass;
  native->u.syment.n_scnum = scnum;
  native->u.syment.n_name_u.n.zeroes = reinterpret_cast<uintptr_t>(st->sym_ptr);
  native->u.syment.n_name_u.n.offset = reinterpret_cast<uintptr_t>(name);

  coff_symbol_record* rec = st->sym_ptr;
  rec->symbol.owner = st->file;
  rec->symbol.name = name;
  rec->symbol.flags = SYM_GLOBAL | extra_flags;
  rec->symbol.section = section;
  rec->native = native;

  *st->table_ptr = st->sym_index;
  *st->sym_ptr_ptr = rec;

  ++st->sym_index;
  ++st->sym_ptr;
  ++st->table_ptr;
  ++st->native_ptr;
  ++st->sym_ptr_ptr;
  st->esym_ptr += COFF_SYMESZ;
}

zel_section* pe_ILF_make_a_section(ilf_build_state* st, const char* name, unsigned size,
                                   uint32_t extra_flags) {
  zel_section* sec = zel_make_section_old_way(st->file, name);
  if (sec == nullptr) return nullptr;
  // Every region advances by its size rounded up to 4, so nothing overlaps what follows.
  if (st->data + round4(size) > st->end_data) {
    zel_assert(__FILE__, __LINE__);
    zel_set_error(zel_error_bad_value);
    return nullptr;
  }
  sec->flags = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_KEEP | SEC_IN_MEMORY | extra_flags;
  sec->alignment_power = 2;
  sec->size = size;
  sec->contents = st->data;
  sec->format_index = st->sec_index++;
  st->data += round4(size);
  if (!coff_section_extra_make(st->file, sec)) return nullptr;
  // The section's own symbol; its index is what relocations against the section name.
  st->section_symbol[sec->format_index] = st->sym_index;
  pe_ILF_make_a_symbol(st, "", name, sec, SYM_LOCAL);
  return sec;
}

// The hint/name text of an import by name: name types 2 and 3 drop a leading '_', '@' or
// '?'; type 3 also ends the name at its first '@'.
std::string import_name(const char* symbol_name, unsigned name_type) {
  const char* p = symbol_name;
  if (name_type >= 2 && (*p == '_' || *p == '@' || *p == '?')) ++p;
  std::string s = p;
  if (name_type == 3) {
    size_t at = s.find('@');
    if (at != std::string::npos) s.resize(at);
  }
  return s;
}

const ilf_jump_template* jump_template(uint16_t magic) {
  const ilf_jump_template* found = nullptr;
  for (const ilf_jump_template& t : jtab) {
    if (t.size == 0) continue;
    if (t.machine == magic) found = &t;  // the last matching row wins
  }
  return found;
}

bool refuse(zel* file, const char* format, unsigned value) {
  _zel_error_handler(format, file, value);
  zel_set_error(zel_error_bad_value);
  return false;
}

}  // namespace

bool pe_ILF_build_a_zel(zel* file, uint16_t magic, const char* symbol_name,
                        const char* source_dll, unsigned ordinal, unsigned types) {
  unsigned import_type = types & 0x3;
  unsigned name_type = (types & 0x1c) >> 2;
  switch (import_type) {
    case 0: case 1: break;
    case 2:
      _zel_error_handler(ZEL_TEXT("%B: Unhandled import type; %x"), file, import_type);
      return false;
    default:
      _zel_error_handler(ZEL_TEXT("%B: Unrecognised import type; %x"), file, import_type);
      return false;
  }
  if (name_type > 3) {
    _zel_error_handler(ZEL_TEXT("%B: Unrecognised import name type; %x"), file, name_type);
    return false;
  }
  // Refusals a sound reader makes where an internal error would stop the program.
  if (name_type == 0 && ordinal == 0)
    return refuse(file, ZEL_TEXT("%B: import by ordinal %u in Import Library Format archive"),
                  ordinal);
  const ilf_jump_template* jt = import_type == 0 ? jump_template(magic) : nullptr;
  if (import_type == 0 && jt == nullptr)
    return refuse(file, ZEL_TEXT("%B: no jump template for machine 0x%x in Import Library Format archive"),
                  magic);

  std::string hint_name = name_type != 0 ? import_name(symbol_name, name_type) : std::string();
  std::string dll = source_dll;
  size_t dot = dll.rfind('.');
  if (dot != std::string::npos) dll.resize(dot);

  // Room for every name: the section names, "__imp_" + name, the name, the descriptor.
  size_t sym_len = std::strlen(symbol_name);
  unsigned string_room =
      4 + round4(4 * 9 + 6 + sym_len + 1 + sym_len + 1 + 20 + dll.size() + 1);
  unsigned data_room = 4 + 4 + round4(sym_len + 4) + 32;
  unsigned regions[] = {
      round4(sizeof(zel_in_memory)),
      round4(MAX_SYMS * sizeof(coff_symbol_record)),
      round4(MAX_SYMS * sizeof(uint32_t)),
      round4(MAX_SYMS * sizeof(coff_table_entry)),
      round4(MAX_SYMS * sizeof(coff_symbol_record*)),
      round4(MAX_SYMS * COFF_SYMESZ),
      round4(MAX_RELOCS * sizeof(zel_reloc_entry)),
      round4(MAX_RELOCS * sizeof(coff_reloc_record)),
      round4(string_room),
      round4(data_room),
  };
  unsigned total = 0;
  for (unsigned r : regions) total += r;
  auto* block = static_cast<uint8_t*>(zel_zalloc(file, total));
  if (block == nullptr) return false;
  ilf_build_state st{};
  st.file = file;
  uint8_t* p = block;
  auto take = [&](unsigned i) {
    uint8_t* at = p;
    p += regions[i];
    return at;
  };
  st.bim = reinterpret_cast<zel_in_memory*>(take(0));
  st.sym_cache = st.sym_ptr = reinterpret_cast<coff_symbol_record*>(take(1));
  st.sym_table = st.table_ptr = reinterpret_cast<uint32_t*>(take(2));
  st.native_syms = st.native_ptr = reinterpret_cast<coff_table_entry*>(take(3));
  st.sym_ptr_table = st.sym_ptr_ptr = reinterpret_cast<coff_symbol_record**>(take(4));
  st.esym_table = st.esym_ptr = take(5);
  st.reltab = reinterpret_cast<zel_reloc_entry*>(take(6));
  st.int_reltab = reinterpret_cast<coff_reloc_record*>(take(7));
  st.string_table = reinterpret_cast<char*>(take(8));
  st.string_ptr = st.string_table + 4;
  st.end_string_ptr = st.string_table + regions[8];
  st.data = take(9);
  st.end_data = st.data + regions[9];
  st.bim->size = total;
  st.bim->buffer = block;
  st.sec_index = 0;

  // Set the file up as an empty COFF object first: the sections need its private data.
  coff_file_header fhdr{};
  fhdr.f_magic = magic;
  fhdr.f_flags = IMAGE_FILE_LINE_NUMS_STRIPPED | 0x100;
  file->start_address = 0;
  const coff_backend_record* bk = coff_backend(file);
  if (!bk->_zel_coff_set_arch_mach_hook(file, &fhdr)) return false;
  void* tdata = bk->_zel_coff_mkobject_hook(file, &fhdr, nullptr);
  if (tdata == nullptr) return false;
  file->private_data = tdata;
  coff_data(file)->pe = true;

  zel_section* id4 = pe_ILF_make_a_section(&st, ".idata$4", 4, 0);
  zel_section* id5 = pe_ILF_make_a_section(&st, ".idata$5", 4, 0);
  if (id4 == nullptr || id5 == nullptr) return false;
  if (name_type == 0) {
    H_PUT_32(file, ordinal | 0x80000000u, id4->contents);
    H_PUT_32(file, ordinal | 0x80000000u, id5->contents);
  } else {
    zel_section* id6 =
        pe_ILF_make_a_section(&st, ".idata$6", static_cast<unsigned>(sym_len + 4), 0);
    if (id6 == nullptr) return false;
    H_PUT_16(file, ordinal, id6->contents);
    std::memcpy(id6->contents + 2, hint_name.c_str(), hint_name.size() + 1);
    pe_ILF_make_a_reloc(&st, 0, ZEL_RELOC_RVA, id6);
    if (!pe_ILF_save_relocs(&st, id4)) return false;
    pe_ILF_make_a_reloc(&st, 0, ZEL_RELOC_RVA, id6);
    if (!pe_ILF_save_relocs(&st, id5)) return false;
  }

  zel_section* text = nullptr;
  if (import_type == 0) {
    text = pe_ILF_make_a_section(&st, ".text", jt->size, SEC_CODE);
    if (text == nullptr) return false;
    std::memcpy(text->contents, jt->data, jt->size);
    pe_ILF_make_a_symbol(&st, "__imp_", symbol_name, id5, 0);
    pe_ILF_make_a_symbol_reloc(&st, jt->offset, ZEL_RELOC_32,
                               reinterpret_cast<zel_symbol**>(st.sym_ptr_ptr - 1),
                               st.sym_index - 1);
    if (!pe_ILF_save_relocs(&st, text)) return false;
  }

  // From here on the file reads from the block.
  zel_cache_close(file);
  file->io_ops = nullptr;
  file->stream = st.bim;
  file->flags |= ZEL_IN_MEMORY;
  file->position = 0;
  coff_file_data* cd = coff_data(file);
  cd->sym_filepos = 0;

  if (import_type == 0) {
    pe_ILF_make_a_symbol(&st, "", symbol_name, text, SYM_FUNCTION | SYM_OUTPUT_NOW);
    pe_ILF_make_a_symbol(&st, "__IMPORT_DESCRIPTOR_", dll.c_str(), nullptr, 0);
  }

  unsigned count = st.sym_index;
  uint32_t strings_size = static_cast<uint32_t>(st.string_ptr - st.string_table);
  auto* esyms = static_cast<uint8_t*>(zel_malloc(count * COFF_SYMESZ + 1));
  auto* strings = static_cast<char*>(zel_malloc(strings_size + 1));
  if (esyms == nullptr || strings == nullptr) {
    std::free(esyms);
    std::free(strings);
    return false;
  }
  std::memcpy(esyms, st.esym_table, count * COFF_SYMESZ);
  std::memcpy(strings, st.string_table, strings_size);
  strings[strings_size] = 0;
  H_PUT_32(file, strings_size, strings);
  cd->symbols = st.sym_cache;
  file->symbol_count = count;
  cd->raw_syments = st.native_syms;
  cd->raw_syment_count = count;
  cd->external_syms = esyms;
  cd->keep_syms = true;
  cd->conversion_table = st.sym_table;
  cd->conv_table_size = static_cast<int32_t>(count);
  cd->strings = strings;
  cd->strings_size = strings_size;
  cd->keep_strings = true;
  file->flags |= HAS_SYMS;
  return true;
}

const zel_target* pe_ILF_object_p(zel* file) {
  // Every import record belongs to the application vector when the list has it.
  if (file->target != &zel_efi_app_ia32_vec) {
    for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t)
      if (*t == &zel_efi_app_ia32_vec) {
        zel_set_error(zel_error_wrong_format);
        return nullptr;
      }
  }
  // The whole record is kept: an archive stores it, not the object built from it.
  uint8_t header[20] = {0, 0, 0xff, 0xff};
  uint8_t* buffer = header + 4;
  if (zel_bread(buffer, 16, file) != 16) return nullptr;
  uint16_t machine = static_cast<uint16_t>(H_GET_16(file, buffer + 2));
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
      break;
    case 0: case 0x162: case 0x166: case 0x168: case 0x184: case 0x1a2: case 0x1a6:
    case 0x1c0: case 0x1c2: case 0x200: case 0x266: case 0x268: case 0x284: case 0x366:
    case 0x466: case 0x8664:
      _zel_error_handler(
          ZEL_TEXT("%B: Recognised but unhandled machine type (0x%x) in Import Library Format archive"),
          file, machine);
      zel_set_error(zel_error_wrong_format);
      return nullptr;
    default:
      _zel_error_handler(
          ZEL_TEXT("%B: Unrecognised machine type (0x%x) in Import Library Format archive"),
          file, machine);
      zel_set_error(zel_error_malformed_archive);
      return nullptr;
  }
  uint32_t size = H_GET_32(file, buffer + 8);
  if (size == 0) {
    _zel_error_handler(ZEL_TEXT("%B: size field is zero in Import Library Format header"), file);
    zel_set_error(zel_error_malformed_archive);
    return nullptr;
  }
  unsigned ordinal = H_GET_16(file, buffer + 12);
  unsigned types = H_GET_16(file, buffer + 14);
  if (size > UINT32_MAX - 20 - kTrailChunk) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  if (!_zel_size_fits_file(file, uint64_t{size} + 20)) return nullptr;
  // On the heap: the record outlives the memory of what is read from the file.
  auto* record = static_cast<uint8_t*>(zel_malloc(size + 20));
  if (record == nullptr) return nullptr;
  std::memcpy(record, header, 20);
  char* data = reinterpret_cast<char*>(record + 20);
  if (zel_bread(data, size, file) != size) {
    std::free(record);
    return nullptr;
  }
  const char* symbol_name = data;
  size_t name_len = strnlen(data, size);
  const char* source_dll = data + name_len + 1;
  if (data[size - 1] != 0 || name_len + 1 >= size) {
    _zel_error_handler(ZEL_TEXT("%B: string not null terminated in ILF object file."), file);
    zel_set_error(zel_error_malformed_archive);
    std::free(record);
    return nullptr;
  }
  // Bytes after the record, in a file or member longer than it, are the file's too: they
  // are kept with it, so that an archive stores and gives back the file whole.
  zel_size_type kept = size + 20;
  zel_error_type before = zel_get_error();
  for (zel_size_type got = kTrailChunk; got == kTrailChunk && kept <= UINT32_MAX - 2 * kTrailChunk;
       kept += got) {
    auto* longer = static_cast<uint8_t*>(std::realloc(record, kept + kTrailChunk));
    if (longer == nullptr) {
      std::free(record);
      zel_set_error(zel_error_memory_exhausted);
      return nullptr;
    }
    record = longer;
    got = zel_bread(record + kept, kTrailChunk, file);
    if (got == static_cast<zel_size_type>(-1)) got = 0;
  }
  if (before != zel_error_reading_input) zel_set_error(before);
  data = reinterpret_cast<char*>(record + 20);
  symbol_name = data;
  source_dll = data + name_len + 1;
  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) {
    std::free(record);
    return nullptr;
  }
  if (!pe_ILF_build_a_zel(file, IMAGE_FILE_MACHINE_I386, symbol_name, source_dll, ordinal,
                          types)) {
    // The arena keeps what the build took; it goes with the file.
    zel_preserve_restore(file, &preserve);
    std::free(record);
    return nullptr;
  }
  zel_preserve_finish(file, &preserve);
  std::free(file->original_bytes);
  file->original_bytes = record;
  file->original_size = kept;
  return file->target;
}
