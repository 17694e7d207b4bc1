// The notes of a new core file: each call appends one note to a buffer grown with
// realloc, which the caller frees.
#include "zel/elf/elf_core_notes_write.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_internal.h"

namespace {

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 becomes 8, while 0 and 8
// stay as they are.
uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

// The two text fields are adjacent and end the record: 28 + 16 = 44, and 44 + 80 = 124.
constexpr uint32_t kPrpsinfoSize = 124, kPrpsinfoFname = 28, kPrpsinfoFnameSize = 16,
                   kPrpsinfoArgs = 44, kPrpsinfoArgsSize = 80;
constexpr uint32_t kPrstatusSize = 144, kPrstatusSignal = 12, kPrstatusPid = 24,
                   kPrstatusRegs = 72, kPrstatusRegsSize = 68;

// Copies text into a fixed field, stopping at its size; shorter text is NUL-padded.
void put_text(char* field, size_t size, const char* text) {
  // Text as long as the field or longer fills it with no terminating NUL, and a null text leaves
  // the field as it was.
  if (text) std::strncpy(field, text, size);
}

}  // namespace

// Returns the possibly moved buffer, which replaces buf. On failure it returns null and leaves buf
// and *bufsiz unchanged, so the caller still owns the old buffer.
char* elfcore_write_note(zel* file, char* buf, int* bufsiz, const char* name, int type,
                         const void* input, int size) {
  uint32_t namesz = name ? static_cast<uint32_t>(std::strlen(name)) + 1 : 0;
  uint32_t datasz = static_cast<uint32_t>(size);
  // The header is three 4-byte words, and name and data are padded separately. For "CORE" with 124
  // data bytes that is 12 + 8 + 124 = 144, while the header stores the unpadded 5 and 124.
  uint32_t added = 12 + round4(namesz) + round4(datasz);
  size_t old = static_cast<size_t>(*bufsiz);
  char* grown = static_cast<char*>(std::realloc(buf, old + added));
  if (!grown) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  auto* p = reinterpret_cast<uint8_t*>(grown + old);
  H_PUT_32(file, namesz, p);
  H_PUT_32(file, datasz, p + 4);
  H_PUT_32(file, static_cast<uint32_t>(type), p + 8);
  p += 12;
  // realloc leaves new memory uninitialised, so clearing it first makes the padding bytes zero.
  std::memset(p, 0, added - 12);
  if (name) std::memcpy(p, name, namesz);
  p += round4(namesz);
  if (datasz) std::memcpy(p, input, datasz);
  *bufsiz = static_cast<int>(old + added);
  return grown;
}

char* elfcore_write_prpsinfo(zel* file, char* buf, int* bufsiz, const char* fname,
                             const char* psargs) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  // The backend may write the note in its own layout; a null result falls back to the generic
  // record below.
  if (bed->write_core_note) {
    if (char* r = bed->write_core_note(file, buf, bufsiz, NT_PRPSINFO, fname, psargs)) return r;
  }
  char data[kPrpsinfoSize] = {};
  put_text(data + kPrpsinfoFname, kPrpsinfoFnameSize, fname);
  put_text(data + kPrpsinfoArgs, kPrpsinfoArgsSize, psargs);
  return elfcore_write_note(file, buf, bufsiz, "CORE", NT_PRPSINFO, data, sizeof data);
}

// In the generic layout, gregs must point to at least 68 readable bytes. Fields not filled in stay
// zero.
char* elfcore_write_prstatus(zel* file, char* buf, int* bufsiz, long pid, int cursig,
                             const void* gregs) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->write_core_note) {
    if (char* r = bed->write_core_note(file, buf, bufsiz, NT_PRSTATUS, pid, cursig, gregs)) return r;
  }
  uint8_t data[kPrstatusSize] = {};
  H_PUT_16(file, static_cast<uint32_t>(cursig), data + kPrstatusSignal);
  H_PUT_32(file, static_cast<uint32_t>(pid), data + kPrstatusPid);
  std::memcpy(data + kPrstatusRegs, gregs, kPrstatusRegsSize);
  return elfcore_write_note(file, buf, bufsiz, "CORE", NT_PRSTATUS, data, sizeof data);
}

// The register block is stored as given, with the caller's size deciding the length of the note.
char* elfcore_write_prfpreg(zel* file, char* buf, int* bufsiz, const void* fpregs, int size) {
  return elfcore_write_note(file, buf, bufsiz, "CORE", NT_FPREGSET, fpregs, size);
}

char* elfcore_write_prxfpreg(zel* file, char* buf, int* bufsiz, const void* xfpregs, int size) {
  return elfcore_write_note(file, buf, bufsiz, "LINUX", NT_PRXFPREG, xfpregs, size);
}

char* elfcore_write_ppc_vmx(zel* file, char* buf, int* bufsiz, const void* vmx, int size) {
  return elfcore_write_note(file, buf, bufsiz, "LINUX", NT_PPC_VMX, vmx, size);
}
