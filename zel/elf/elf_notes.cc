// ELF notes: the build-id note of object files, and the notes of core files, whose
// register notes become pseudo sections (".reg", ".reg2", and ".reg/N" per thread) that
// the debugger reads like sections. Every note is checked against its buffer before any
// of its parts is used: a note whose sizes lie ends the parse there.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/byte_reader.h"
#include "zel/elf/elf_internal.h"

namespace {

// The QNX reader's current thread; it starts afresh with each file.
long nto_thread_id = 1;

// Rounds up to a multiple of 4, so 5 gives 8 and 8 stays 8. Values above 0xfffffffc saturate at
// 0xffffffff instead of wrapping to 0, so the padding that elf_parse_notes computes as round4(n) -
// n can't go negative: for 0xfffffffd it is 2.
uint32_t round4(uint32_t v) { return v > 0xfffffffcu ? 0xffffffffu : (v + 3) & ~3u; }

// Exact match with the terminating zero counted on both sides: "LINUX" matches only a note whose
// name_size is 6.
bool name_is(const elf_note* n, const char* name) {
  size_t len = std::strlen(name) + 1;
  return n->name_size == len && std::memcmp(n->name_data, name, len) == 0;
}

// The length test comes first because a note's name need not be terminated; strncmp then stays
// within name_size.
bool name_starts(const elf_note* n, const char* prefix) {
  size_t len = std::strlen(prefix);
  return n->name_size >= len && std::strncmp(n->name_data, prefix, len) == 0;
}

// Copies the descriptor because the note buffer is freed once parsing ends. The size and pointer
// are stored only after the copy succeeded, and a later build-id note replaces an earlier one.
bool elfobj_grok_rez_build_id(zel* file, elf_note* note) {
  elf_object_data* t = elf_tdata(file);
  // An empty descriptor still asks for one byte.
  auto* copy = static_cast<uint8_t*>(zel_alloc(file, note->desc_size ? note->desc_size : 1));
  if (!copy) return false;
  std::memcpy(copy, note->desc_data, note->desc_size);
  t->build_id_size = note->desc_size;
  t->build_id = copy;
  return true;
}

// Note types other than the build id are accepted and ignored, so they don't stop the parse.
bool elfobj_grok_rez_note(zel* file, elf_note* note) {
  if (note->type == NT_REZ_BUILD_ID) return elfobj_grok_rez_build_id(file, note);
  return true;
}

// Handles just the 144-byte layout; another size is skipped as a success. The registers are the 68
// bytes at offset 72, ending at 140, inside the descriptor.
bool elfcore_grok_prstatus(zel* file, elf_note* note) {
  if (note->desc_size != 144) return true;
  elf_object_data* t = elf_tdata(file);
  const uint8_t* d = note->desc_data;
  int16_t sig;
  std::memcpy(&sig, d + 12, 2);
  int32_t pid;
  std::memcpy(&pid, d + 24, 4);
  // The first nonzero signal sticks, while the pid below is overwritten by each such note. The pid
  // must be stored before the pseudo section is made, since its name is built from it.
  if (t->core_signal == 0) t->core_signal = sig;
  t->core_pid = pid;
  return _zel_elfcore_make_pseudosection(file, ".reg", 68, note->desc_position + 72);
}

// The two strings fill the descriptor exactly: 28 + 16 = 44, where the second starts, and 44 + 80
// = 124. Neither needs a terminator, as _zel_elfcore_strndup stops at the given length.
bool elfcore_grok_psinfo(zel* file, elf_note* note) {
  if (note->desc_size != 124) return true;
  elf_object_data* t = elf_tdata(file);
  t->core_program = _zel_elfcore_strndup(file, reinterpret_cast<const char*>(note->desc_data) + 28, 16);
  t->core_command = _zel_elfcore_strndup(file, reinterpret_cast<const char*>(note->desc_data) + 44, 80);
  if (!t->core_program || !t->core_command) return false;
  size_t n = std::strlen(t->core_command);
  // Drops one trailing space from the command line, so "ls -l " becomes "ls -l".
  if (n > 0 && t->core_command[n - 1] == ' ') t->core_command[n - 1] = 0;
  return true;
}

// The first word of the descriptor selects its layout: 1 gives process data, 2 a thread's
// registers, 3 a module. Unknown kinds, short descriptors and foreign names are skipped as
// successes.
bool elfcore_grok_win32pstatus(zel* file, elf_note* note) {
  if (note->desc_size < 728 || note->name_size < 5 || std::strncmp(note->name_data, "win32", 5) != 0)
    return true;
  elf_object_data* t = elf_tdata(file);
  const uint8_t* d = note->desc_data;
  char buf[40];
  switch (H_GET_32(file, d)) {
    case 1:
      t->core_pid = static_cast<int>(H_GET_32(file, d + 8));
      t->core_signal = static_cast<int>(H_GET_32(file, d + 12));
      return true;
    case 2: {
      unsigned long tid = H_GET_32(file, d + 8);
      std::snprintf(buf, sizeof buf, ".reg/%ld", static_cast<long>(tid));
      char* name = static_cast<char*>(zel_alloc(file, std::strlen(buf) + 1));
      if (!name) return false;
      std::strcpy(name, buf);
      zel_section* sec = zel_make_section_anyway_with_flags(file, name, SEC_HAS_CONTENTS);
      if (!sec) return false;
      // The 716 bytes start at offset 12, so they end at 728, the least size accepted above.
      sec->size = 716;
      sec->contents_position = note->desc_position + 12;
      sec->alignment_power = 2;
      // The first thread with a nonzero id also supplies the plain ".reg"; for later ones
      // elfcore_maybe_make_sect finds it present and does nothing.
      if (tid != 0) return elfcore_maybe_make_sect(file, ".reg", sec);
      return true;
    }
    case 3: {
      std::snprintf(buf, sizeof buf, ".module/%08lx",
                    static_cast<unsigned long>(H_GET_32(file, d + 4)));
      char* name = static_cast<char*>(zel_alloc(file, std::strlen(buf) + 1));
      if (!name) return false;
      std::strcpy(name, buf);
      zel_section* sec = zel_make_section_anyway_with_flags(file, name, SEC_HAS_CONTENTS);
      if (!sec) return false;
      // The module section covers the whole descriptor, including the leading kind word, unlike
      // the register section above.
      sec->size = note->desc_size;
      sec->contents_position = note->desc_position;
      sec->alignment_power = 2;
      return true;
    }
    default:
      return true;
  }
}

// Handles core notes whose names have no reader of their own. A backend hook that returns true has
// dealt with the note; if it is absent or returns false, the generic reader gets its turn.
bool elfcore_grok_note(zel* file, elf_note* note) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  switch (note->type) {
    case NT_PRSTATUS:
      if (bed->grok_prstatus && bed->grok_prstatus(file, note)) return true;
      return elfcore_grok_prstatus(file, note);
    case NT_FPREGSET:
      return elfcore_make_note_pseudosection(file, ".reg2", note);
    case NT_PRPSINFO:
    case NT_PSINFO:
      if (bed->grok_psinfo && bed->grok_psinfo(file, note)) return true;
      return elfcore_grok_psinfo(file, note);
    case NT_AUXV: {
      zel_section* sec = zel_make_section_anyway_with_flags(file, ".auxv", SEC_HAS_CONTENTS);
      if (!sec) return false;
      sec->size = note->desc_size;
      sec->contents_position = note->desc_position;
      // Gives 2 (4-byte alignment) for a 32-bit file and 3 (8-byte) for a 64-bit one.
      sec->alignment_power = 1 + bed->size_info->arch_size / 32;
      return true;
    }
    case NT_WIN32PSTATUS:
      return elfcore_grok_win32pstatus(file, note);
    case NT_PRXFPREG:
      // The type number has this meaning only under the name "LINUX"; under another name the note
      // is ignored.
      if (name_is(note, "LINUX")) return elfcore_make_note_pseudosection(file, ".reg-xfp", note);
      return true;
    case NT_PPC_VMX:
      if (name_is(note, "LINUX")) return elfcore_make_note_pseudosection(file, ".reg-ppc-vmx", note);
      return true;
    default:
      return true;
  }
}

// Makes a section over a range of the file. The name is copied into memory allocated from the file
// because callers format it in a local buffer.
bool make_named_section(zel* file, const char* name, uint32_t size, int64_t pos, unsigned align) {
  char* copy = static_cast<char*>(zel_alloc(file, std::strlen(name) + 1));
  if (!copy) return false;
  std::strcpy(copy, name);
  zel_section* sec = zel_make_section_anyway_with_flags(file, copy, SEC_HAS_CONTENTS);
  if (!sec) return false;
  sec->size = size;
  sec->contents_position = pos;
  sec->alignment_power = align;
  return true;
}

// The size test covers the furthest read, the 31 command bytes at 0x7c (124 + 31 = 155). The
// signal and pid go into the file's data before the pseudo section is named, because its suffix
// uses the pid.
bool elfcore_grok_netbsd_procinfo(zel* file, elf_note* note) {
  if (note->desc_size < 0x7c + 31) return true;
  elf_object_data* t = elf_tdata(file);
  t->core_signal = static_cast<int>(H_GET_32(file, note->desc_data + 0x08));
  t->core_pid = static_cast<int>(H_GET_32(file, note->desc_data + 0x50));
  t->core_command = _zel_elfcore_strndup(file, reinterpret_cast<const char*>(note->desc_data) + 0x7c, 31);
  if (!t->core_command) return false;
  return elfcore_make_note_pseudosection(file, ".note.netbsdcore.procinfo", note);
}

bool elfcore_grok_netbsd_note(zel* file, elf_note* note) {
  int lwp;
  // The thread id comes from the note's name and has to be set before a section is made, as it is
  // part of the section's suffix. A name without "@" leaves the previous id in force.
  if (elfcore_netbsd_get_lwpid(note, &lwp)) elf_tdata(file)->core_lwpid = lwp;
  if (note->type == 1) return elfcore_grok_netbsd_procinfo(file, note);
  // Types from 32 up depend on the machine: SPARC and Alpha use 32 for ".reg" and 34 for ".reg2",
  // others 33 and 35. Types between 1 and 32 are ignored.
  if (note->type < 32) return true;
  int arch = file->arch_info ? file->arch_info->arch : 0;
  bool sparc_or_alpha = arch == zel_arch_sparc || arch == zel_arch_alpha;
  unsigned reg = sparc_or_alpha ? 32 : 33;
  if (note->type == reg) return elfcore_make_note_pseudosection(file, ".reg", note);
  if (note->type == reg + 2) return elfcore_make_note_pseudosection(file, ".reg2", note);
  return true;
}

// Records the thread that the register notes after it belong to, through tid. The 16-byte minimum
// covers the last field read, two bytes at offset 14.
bool elfcore_grok_nto_status(zel* file, elf_note* note, long* tid) {
  if (note->desc_size < 16) return true;
  elf_object_data* t = elf_tdata(file);
  const uint8_t* d = note->desc_data;
  t->core_pid = static_cast<int>(zel_get_32(file, d));
  *tid = static_cast<long>(zel_get_32(file, d + 4));
  uint32_t flags = zel_get_32(file, d + 8);
  int16_t sig = static_cast<int16_t>(zel_get_16(file, d + 14));
  // A thread with a positive signal, or with flag 0x80 set, becomes the current one in core_lwpid.
  // elfcore_grok_nto_regs later compares against it to choose whose registers get the plain name.
  if (sig > 0) {
    t->core_signal = sig;
    t->core_lwpid = static_cast<int>(*tid);
  }
  if (flags & 0x80) t->core_lwpid = static_cast<int>(*tid);
  char buf[48];
  std::snprintf(buf, sizeof buf, ".qnx_core_status/%ld", *tid);
  if (!make_named_section(file, buf, note->desc_size, note->desc_position, 2)) return false;
  // Relies on the section just made being the last in the file's list.
  zel_section* last = file->section_last;
  return elfcore_maybe_make_sect(file, ".qnx_core_status", last);
}

// Each thread gets "base/tid", such as ".reg/3"; the plain base name is made only for the thread
// that the status notes marked as current. A status note must therefore come before its thread's
// register notes.
bool elfcore_grok_nto_regs(zel* file, elf_note* note, long tid, const char* base) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s/%ld", base, tid);
  if (!make_named_section(file, buf, note->desc_size, note->desc_position, 2)) return false;
  zel_section* last = file->section_last;
  if (tid == elf_tdata(file)->core_lwpid) return elfcore_maybe_make_sect(file, base, last);
  return true;
}

// Type 8 sets nto_thread_id, and types 9 and 10 use it, so the order of the notes in the file
// matters.
bool elfcore_grok_nto_note(zel* file, elf_note* note) {
  switch (note->type) {
    case 7:
      return elfcore_make_note_pseudosection(file, ".qnx_core_info", note);
    case 8:
      return elfcore_grok_nto_status(file, note, &nto_thread_id);
    case 9:
      return elfcore_grok_nto_regs(file, note, nto_thread_id, ".reg");
    case 10:
      return elfcore_grok_nto_regs(file, note, nto_thread_id, ".reg2");
    default:
      return true;
  }
}

// The note's own name becomes the section name. It is copied with its last byte forced to zero,
// which terminates it even if the file didn't.
bool elfcore_grok_spu_note(zel* file, elf_note* note) {
  if (note->name_size < 4) return true;
  char* name = static_cast<char*>(zel_alloc(file, note->name_size));
  if (!name) return false;
  std::memcpy(name, note->name_data, note->name_size);
  name[note->name_size - 1] = 0;
  zel_section* sec = zel_make_section_anyway_with_flags(file, name, SEC_HAS_CONTENTS);
  if (!sec) return false;
  sec->size = note->desc_size;
  sec->contents_position = note->desc_position;
  sec->alignment_power = 1;
  return true;
}

}  // namespace

// Takes the decimal digits after the first "@": "NetBSD-CORE@3" gives 3, and an "@" with no digit
// after it gives 0. Reading is bounded by name_size. Without an "@" it returns false and leaves
// lwpid alone.
bool elfcore_netbsd_get_lwpid(const elf_note* note, int* lwpid) {
  const char* at = static_cast<const char*>(std::memchr(note->name_data, '@', note->name_size));
  if (!at) return false;
  const char* end = note->name_data + note->name_size;
  int v = 0;
  for (const char* p = at + 1; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
  *lwpid = v;
  return true;
}

// Must run before the notes of another core file are parsed, or register notes ahead of any status
// note would be filed under the last thread of the previous file.
void elfcore_start_file() { nto_thread_id = 1; }

// Combines both ids into the number used as section suffix: pid 100 with thread 2 gives 100 +
// 131072 = 131172, and with thread 0 just 100.
int elfcore_make_pid(zel* file) {
  elf_object_data* t = elf_tdata(file);
  return t->core_pid + (t->core_lwpid << 16);
}

// Copies up to the first zero byte or max bytes, whichever comes first, and always terminates the
// copy. The result is allocated from the file, so it outlives the note buffer.
char* _zel_elfcore_strndup(zel* file, const char* start, size_t max) {
  const void* nul = std::memchr(start, 0, max);
  size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : max;
  char* dup = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(len + 1)));
  if (!dup) return nullptr;
  std::memcpy(dup, start, len);
  dup[len] = 0;
  return dup;
}

// Makes a plain-named twin covering the same bytes as sec. If the name already exists nothing
// changes, so the first caller decides which thread the plain name shows.
bool elfcore_maybe_make_sect(zel* file, const char* name, zel_section* sec) {
  if (zel_get_section_by_name(file, name)) return true;
  zel_section* s = zel_make_section_anyway_with_flags(file, name, sec->flags);
  if (!s) return false;
  s->size = sec->size;
  s->contents_position = sec->contents_position;
  s->alignment_power = sec->alignment_power;
  return true;
}

// Makes the per-thread section, such as ".reg/100", then the plain ".reg" if there is none yet.
// The pid and thread id must be set in the file's data beforehand.
bool _zel_elfcore_make_pseudosection(zel* file, const char* name, zel_size_type size,
                                     int64_t filepos) {
  char buf[100];
  std::snprintf(buf, sizeof buf, "%s/%d", name, elfcore_make_pid(file));
  char* threaded = static_cast<char*>(zel_alloc(file, std::strlen(buf) + 1));
  if (!threaded) return false;
  std::strcpy(threaded, buf);
  zel_section* sec = zel_make_section_anyway_with_flags(file, threaded, SEC_HAS_CONTENTS);
  if (!sec) return false;
  sec->size = size;
  sec->contents_position = filepos;
  sec->alignment_power = 2;
  return elfcore_maybe_make_sect(file, name, sec);
}

bool elfcore_make_note_pseudosection(zel* file, const char* name, elf_note* note) {
  return _zel_elfcore_make_pseudosection(file, name, note->desc_size, note->desc_position);
}

// Walks the notes, dispatching by file format and then by note name. With a 5-byte name and a
// 10-byte descriptor, a note takes 12 + 5 + 3 + 10 + 2 = 32 bytes. Returns false only when a
// reader fails; a malformed note ends the walk with true.
bool elf_parse_notes(zel* file, const uint8_t* buf, uint32_t size, int64_t offset) {
  ixo::ByteReader in(buf, size, file->target->header_byteorder == ZEL_ENDIAN_BIG);
  while (!in.at_end()) {
    // The header, the name and the descriptor must lie inside the buffer; a note that
    // does not ends the parse (what came before it stands).
    elf_note note;
    const uint8_t* name;
    const uint8_t* desc;
    if (!in.get_u32(note.name_size) || !in.get_u32(note.desc_size) || !in.get_u32(note.type) ||
        !in.get_bytes(note.name_size, name) || !in.skip(round4(note.name_size) - note.name_size))
      break;
    // Taken before get_bytes moves the cursor past the descriptor; adding the buffer's own file
    // offset turns it into the file position that the sections record.
    size_t desc_at = in.offset();
    if (!in.get_bytes(note.desc_size, desc)) break;
    note.name_data = reinterpret_cast<const char*>(name);
    note.desc_data = desc;
    note.desc_position = offset + static_cast<int64_t>(desc_at);
    bool ok = true;
    switch (file->format) {
      case zel_object:
        if (note.name_size == 4 && std::memcmp(note.name_data, "REZ", 4) == 0)
          ok = elfobj_grok_rez_note(file, &note);
        break;
      case zel_core:
        // These are prefix tests because the names may carry more, such as a thread id after "@"
        // or the rest of an "SPU/" path. Names that match none go to the general reader.
        if (name_starts(&note, "NetBSD-CORE"))
          ok = elfcore_grok_netbsd_note(file, &note);
        else if (name_starts(&note, "QNX"))
          ok = elfcore_grok_nto_note(file, &note);
        else if (name_starts(&note, "SPU/"))
          ok = elfcore_grok_spu_note(file, &note);
        else
          ok = elfcore_grok_note(file, &note);
        break;
      default:
        return true;
    }
    if (!ok) return false;
    // The descriptor's padding may be cut short by the end of the buffer.
    if (!in.skip(round4(note.desc_size) - note.desc_size)) break;
  }
  return true;
}

// The buffer lives only for the parse, which is why readers copy the strings and ids they keep and
// describe sections by file position.
bool elf_read_notes(zel* file, int64_t offset, uint32_t size) {
  if (size == 0) return true;
  uint8_t* buf = elf_read_malloc(file, offset, size);
  if (!buf) return false;
  bool ok = elf_parse_notes(file, buf, size, offset);
  std::free(buf);
  return ok;
}
