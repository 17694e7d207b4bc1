// Parsing, searching and printing the auxiliary vector ("info auxv").
#include "dorv/target/auxv.h"

#include <cstdlib>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/print/valprint.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"

namespace {

// Decodes the auxiliary vector, a flat run of type and value pairs whose fields are as wide as a
// target pointer. The search and the printer each fetch the whole vector into a heap buffer, then
// walk it with target_auxv_parse, which moves a cursor by one pair per call. Results share one
// convention: positive for success, 0 for an end or nothing there, negative for failure. The
// command turns the printer's count into messages, and the tag table supplies names and value
// formats for the listing.
enum auxv_format { hex, dec, str };

struct auxv_tag {
  CORE_ADDR tag;
  const char* name;
  const char* description;
  auxv_format format;
};

// Searched from the top by tag, not indexed, because the numbers have gaps: 23 is followed by 32,
// and 33 by 2000. A new entry can go anywhere as long as its tag is unique.
const auxv_tag auxv_tags[] = {
    {0, "AT_NULL", "End of vector", hex},
    {1, "AT_IGNORE", "Entry should be ignored", hex},
    {2, "AT_EXECFD", "File descriptor of program", dec},
    {3, "AT_PHDR", "Program headers for program", hex},
    {4, "AT_PHENT", "Size of program header entry", dec},
    {5, "AT_PHNUM", "Number of program headers", dec},
    {6, "AT_PAGESZ", "System page size", dec},
    {7, "AT_BASE", "Base address of interpreter", hex},
    {8, "AT_FLAGS", "Flags", hex},
    {9, "AT_ENTRY", "Entry point of program", hex},
    {10, "AT_NOTELF", "Program is not ELF", dec},
    {11, "AT_UID", "Real user ID", dec},
    {12, "AT_EUID", "Effective user ID", dec},
    {13, "AT_GID", "Real group ID", dec},
    {14, "AT_EGID", "Effective group ID", dec},
    {15, "AT_PLATFORM", "String identifying platform", str},
    {16, "AT_HWCAP", "Machine-dependent CPU capability hints", hex},
    {17, "AT_CLKTCK", "Frequency of times()", dec},
    {18, "AT_FPUCW", "Used FPU control word", dec},
    {19, "AT_DCACHEBSIZE", "Data cache block size", dec},
    {20, "AT_ICACHEBSIZE", "Instruction cache block size", dec},
    {21, "AT_UCACHEBSIZE", "Unified cache block size", dec},
    {22, "AT_IGNOREPPC", "Entry should be ignored", dec},
    {23, "AT_SECURE", "Boolean, was exec setuid-like?", dec},
    {32, "AT_SYSINFO", "Special system info/entry points", hex},
    {33, "AT_SYSINFO_EHDR", "System-supplied DSO's ELF header", hex},
    {2000, "AT_SUN_UID", "Effective user ID", dec},
    {2001, "AT_SUN_RUID", "Real user ID", dec},
    {2002, "AT_SUN_GID", "Effective group ID", dec},
    {2003, "AT_SUN_RGID", "Real group ID", dec},
    {2004, "AT_SUN_LDELF", "Dynamic linker's ELF header", hex},
    {2005, "AT_SUN_LDSHDR", "Dynamic linker's section headers", hex},
    {2006, "AT_SUN_LDNAME", "String giving name of dynamic linker", str},
    {2007, "AT_SUN_LPAGESZ", "Large pagesize", dec},
    {2008, "AT_SUN_PLATFORM", "Platform name string", str},
    {2009, "AT_SUN_HWCAP", "Machine-dependent CPU capability hints", hex},
    {2010, "AT_SUN_IFLUSH", "Should flush icache?", dec},
    {2011, "AT_SUN_CPU", "CPU name string", str},
    {2012, "AT_SUN_EMUL_ENTRY", "COFF entry point address", hex},
    {2013, "AT_SUN_EMUL_EXECFD", "COFF executable file descriptor", dec},
    {2014, "AT_SUN_EXECNAME", "Canonicalized file name given to execve", str},
    {2015, "AT_SUN_MMU", "String for name of MMU module", str},
    {2016, "AT_SUN_LDDATA", "Dynamic linker's data segment address", hex},
    {2017, "AT_SUN_AUXFLAGS", "AF_SUN_ flags passed from the kernel", hex},
};

// The width comes from the current architecture, not from the debugger's own pointers: with 4-byte
// pointers a pair takes 8 bytes.
int auxv_word_size() { return TYPE_LENGTH(builtin_type(current_dorvarch)->builtin_data_ptr); }

void info_auxv_command(char*, int) {
  // error() does not return, so each check below can rely on the ones before it.
  if (!target_has_stack()) error(_("The program has no auxiliary information now."));
  int ents = fprint_target_auxv(dorv_stdout, &current_target);
  if (ents < 0) error(_("No auxiliary vector found, or failed reading it."));
  if (ents == 0) error(_("Auxiliary vector is empty."));
}

}  // namespace

// Returns 1 for a pair, 0 when the cursor is exactly at the end and -1 when less than a pair is
// left. With 4-byte fields and 12 bytes, the first call takes 8 and the second finds 4 and returns
// -1. The cursor and both outputs change only on success.
int target_auxv_parse(target_ops*, unsigned char** readptr, unsigned char* endptr, CORE_ADDR* typep,
                      CORE_ADDR* valp) {
  int sizeof_auxv_field = auxv_word_size();
  unsigned char* ptr = *readptr;
  if (endptr == ptr) return 0;
  if (endptr - ptr < sizeof_auxv_field * 2) return -1;
  *typep = static_cast<CORE_ADDR>(extract_unsigned_integer(ptr, sizeof_auxv_field));
  ptr += sizeof_auxv_field;
  *valp = static_cast<CORE_ADDR>(extract_unsigned_integer(ptr, sizeof_auxv_field));
  ptr += sizeof_auxv_field;
  *readptr = ptr;
  return 1;
}

// The first entry with the wanted type wins, and *valp is written only then. Type 0 does not stop
// the walk; only the end of the buffer or a partial pair does.
int target_auxv_search(target_ops* ops, CORE_ADDR match, CORE_ADDR* valp) {
  unsigned char* data;
  LONGEST n = target_read_alloc(ops, TARGET_OBJECT_AUXV, nullptr, &data);
  // A count of 0 or below is passed on as the result, with no buffer to free.
  if (n <= 0) return static_cast<int>(n);
  unsigned char* ptr = data;
  CORE_ADDR type, val;
  for (;;) {
    switch (target_auxv_parse(ops, &ptr, data + n, &type, &val)) {
      case 1:
        if (type == match) {
          // val is already a copy, so the buffer can go before the value is handed over.
          xfree(data);
          *valp = val;
          return 1;
        }
        break;
      case 0:
        xfree(data);
        return 0;
      default:
        xfree(data);
        return -1;
    }
  }
}

int fprint_target_auxv(ui_file* file, target_ops* ops) {
  unsigned char* data;
  LONGEST len = target_read_alloc(ops, TARGET_OBJECT_AUXV, nullptr, &data);
  if (len <= 0) return static_cast<int>(len);
  // Printing may leave by an error, for example while reading a string from the target; the
  // cleanup then still frees the buffer.
  cleanup* back = make_cleanup(xfree, data);
  unsigned char* ptr = data;
  CORE_ADDR type, val;
  int ents = 0;
  // Ends on 0 and on -1 alike, so a partial pair at the end stops the listing but keeps the count
  // of entries printed.
  while (target_auxv_parse(ops, &ptr, data + len, &type, &val) > 0) {
    // Defaults for a tag missing from the table: it is still listed, with its value in hex.
    const char* name = "???";
    const char* description = "";
    auxv_format flavor = hex;
    for (const auxv_tag& t : auxv_tags)
      if (t.tag == type) {
        name = t.name;
        description = _(t.description);
        flavor = t.format;
        break;
      }
    fprintf_filtered(file, "%-4s %-20s %-30s ", paddr_d(static_cast<LONGEST>(type)), name, description);
    switch (flavor) {
      case hex:
        fprintf_filtered(file, "0x%s\n", paddr_nz(val));
        break;
      case dec:
        fprintf_filtered(file, "%s\n", paddr_d(static_cast<LONGEST>(val)));
        break;
      case str:
        // The value is the address of a string in target memory. The address itself is shown only
        // if addressprint is on; length -1 reads up to the terminating NUL, in characters of one
        // byte.
        if (addressprint) fprintf_filtered(file, "0x%s", paddr_nz(val));
        val_print_string(val, -1, 1, file);
        fprintf_filtered(file, "\n");
        break;
    }
    // Unknown tags and the terminator count too, so a vector holding only AT_NULL yields 1 and is
    // not reported as empty.
    ++ents;
    if (type == 0) continue;  // entries after the terminator are printed too
  }
  do_cleanups(back);
  return ents;
}

// Has to run before "info auxv" can be used, as it is what registers the command.
void _initialize_auxv() {
  add_info("auxv", info_auxv_command,
           _("Display the inferior's auxiliary vector.\n"
             "This is information provided by the operating system at program startup."));
}
