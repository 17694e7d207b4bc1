// The built-in linker scripts of the elf_i386 emulation. All thirteen are one layout with
// variations: -r and -Ur (relocatable, everything at address 0, plain input names), -N
// (no page alignment of the data segment), the combined relocation sections, relro with
// immediate binding (".got" takes ".got.plt"), position-independent executables and
// shared objects (no fixed base). Each is built once, on first use.
#include <string>

#include "vinder/emul/elf_i386_scripts.h"

namespace {

// Turns the properties of a link into linker script text. The entry function reduces the caller's
// link description to a script_kind and a slot number, cached() builds that slot if it is still
// empty, and build() appends the statements from top to bottom. The order of those appends is the
// memory layout, and where input patterns overlap the earlier one takes the section, so moving a
// statement can change both. The same kind must go with the same slot each time, because a filled
// slot is returned without looking at the kind again.
struct script_kind {
  bool relocatable;
  bool constructors;  // -Ur
  bool omagic;        // -N
  bool combreloc;
  // Set only together with combreloc and never with omagic; build() relies on this when it closes
  // the relro part without testing for -N.
  bool relro_now;
  bool pie;
  bool shared;
};

void line(std::string& s, const std::string& text) {
  s += "  ";
  s += text;
  s += '\n';
}

// `after` follows the closing brace and `constraint` precedes the opening one. For example,
// ".init" with " =0x90909090" as `after` gives ".init : { KEEP (*(.init)) } =0x90909090". An
// address such as " 0" has to be part of `name`.
void out(std::string& s, const char* name, const std::string& body, const char* after = "",
         const char* constraint = "") {
  std::string l = name;
  l += " : ";
  l += constraint;
  l += "{ ";
  l += body;
  l += " }";
  l += after;
  line(s, l);
}

// An input pattern list: the full one for a final link, the plain name for -r.
std::string pat(const script_kind& k, const std::string& full, const std::string& plain) {
  return "*(" + (k.relocatable ? plain : full) + ")";
}

struct rel_row {
  const char* base;   // the section after ".rel"
  // The first pattern lacks its prefix because row_pattern() puts the kind in front; the later
  // ones are spelled out with ".rel". For .text and "rela" the result is "*(.rela.text
  // .rela.text.* .rela.rez.linkonce.t.*)".
  const char* extra;  // further patterns, with their leading part after ".rel"
};
constexpr rel_row rel_rows[] = {
    {".init", nullptr},
    {".text", ".text.* .rel.rez.linkonce.t.*"},
    {".fini", nullptr},
    {".rodata", ".rodata.* .rel.rez.linkonce.r.*"},
    {".data.rel.ro", nullptr},
    {".data", ".data.* .rel.rez.linkonce.d.*"},
    {".tdata", ".tdata.* .rel.rez.linkonce.td.*"},
    {".tbss", ".tbss.* .rel.rez.linkonce.tb.*"},
    {".ctors", nullptr},
    {".dtors", nullptr},
    {".got", nullptr},
    {".bss", ".bss.* .rel.rez.linkonce.b.*"},
};

// The pattern of one row in `kind` form (".rel" or ".rela"); the patterns after the first
// are written with ".rel" and turned into the kind's prefix here.
std::string row_pattern(const script_kind& k, const char* kind, const rel_row& row) {
  std::string base = std::string(".") + kind + row.base;
  if (std::string(row.base) == ".data.rel.ro") {
    if (k.relocatable) return "*(" + base + ")";
    return "*(" + base + "* ." + kind + ".rez.linkonce.d.rel.ro.*)";
  }
  if (k.relocatable || !row.extra) return "*(" + base + ")";
  std::string extra = row.extra;
  std::string from = ".rel.";
  std::string to = std::string(".") + kind + ".";
  // Stepping past the replacement is what ends the loop for "rel", where the new text equals the
  // old and would be found again at the same place.
  for (size_t at = 0; (at = extra.find(from, at)) != std::string::npos; at += to.size())
    extra.replace(at, from.size(), to);
  return "*(" + base + " ." + kind + extra + ")";
}

void relocation_sections(std::string& s, const script_kind& k) {
  const char* at0 = k.relocatable ? " 0" : "";
  // The combined form puts all rows of a kind into one .rel.dyn or .rela.dyn; otherwise each row
  // gets an output section of its own for each kind, at address 0 under -r.
  if (k.combreloc && !k.relocatable) {
    for (const char* kind : {"rel", "rela"}) {
      std::string body;
      for (const rel_row& row : rel_rows) {
        // Without this row such sections still reach .rela.dyn: .rela.data.rel.ro matches
        // ".rela.data.*" of the .data row, and the linkonce names match that row's last pattern.
        if (std::string(kind) == "rela" && std::string(row.base) == ".data.rel.ro") continue;
        if (!body.empty()) body += "\n      ";
        body += row_pattern(k, kind, row);
      }
      body += std::string("\n      *(.") + kind + ".iplt)";
      out(s, std::string(".").append(kind).append(".dyn").c_str(), body);
    }
  } else {
    static const char* const singles[] = {".init", ".fini", ".ctors", ".dtors", ".got"};
    for (const rel_row& row : rel_rows) {
      bool single = false;
      for (const char* n : singles) single |= std::string(n) == row.base;
      for (const char* kind : {"rel", "rela"}) {
        std::string name = std::string(".") + kind + row.base;
        out(s, (name + at0).c_str(), single ? "*(" + name + ")" : row_pattern(k, kind, row));
      }
    }
  }
  for (const char* kind : {"rel", "rela"}) {
    std::string name = std::string(".") + kind + ".plt";
    std::string body = "*(" + name + ")";
    // The .iplt relocations are already in .rel.dyn or .rela.dyn when relocations are combined, so
    // they are named here only for a final link that keeps them separate.
    if (!k.combreloc && !k.relocatable) body += std::string(" *(.") + kind + ".iplt)";
    out(s, (name + at0).c_str(), body);
  }
}

std::string build(const script_kind& k) {
  std::string s;
  s += "OUTPUT_FORMAT(\"elf32-i386\", \"elf32-i386\", \"elf32-i386\")\n";
  s += "OUTPUT_ARCH(i386)\n";
  if (!k.relocatable) {
    s += "ENTRY(_start)\n";
    s += "SEARCH_DIR(\"=/usr/local/lib\"); SEARCH_DIR(\"=/lib\"); SEARCH_DIR(\"=/usr/lib\");\n";
  }
  s += "SECTIONS\n{\n";
  const bool r = k.relocatable;
  const char* at0 = r ? " 0" : "";
  // Adds the address 0 under -r. Sections that must not get it, or that carry " 0" in every kind
  // of link, go through out() directly.
  auto sec = [&](const char* name, const std::string& body, const char* fill = "",
                 const char* constraint = "") {
    std::string n = std::string(name) + at0;
    out(s, n.c_str(), body, fill, constraint);
  };
  if (!r) {
    // Adding SIZEOF_HEADERS starts the first section behind the ELF and program headers, which
    // occupy the beginning of the image.
    if (k.pie || k.shared) {
      // The profiling start-up code of a position-independent program measures its text
      // from this symbol.
      line(s, "PROVIDE (__executable_start = 0); . = 0 + SIZEOF_HEADERS;");
    } else {
      line(s, "PROVIDE (__executable_start = 0x08048000); . = 0x08048000 + SIZEOF_HEADERS;");
      // Current C libraries find the program's headers through this symbol.
      line(s, "PROVIDE_HIDDEN (__ehdr_start = 0x08048000);");
    }
  }
  if (!k.shared) sec(".interp", "*(.interp)");
  out(s, ".note.rez.build-id", "*(.note.rez.build-id)");
  for (const char* n : {".hash", ".rez.hash", ".dynsym", ".dynstr", ".rez.version",
                        ".rez.version_d", ".rez.version_r"})
    sec(n, std::string("*(") + n + ")");
  relocation_sections(s, k);
  // Padding between pieces of code is filled with one-byte no-operation instructions, so execution
  // that runs from one .init fragment into the next passes through it.
  const char* nops = " =0x90909090";
  sec(".init", "KEEP (*(.init))", nops);
  sec(".plt", "*(.plt)");
  if (!r) sec(".iplt", "*(.iplt)");
  sec(".text",
      pat(k, ".text .stub .text.* .rez.linkonce.t.*", ".text .stub") +
          " KEEP (*(.text.*personality*)) *(.rez.warning)",
      nops);
  sec(".fini", "KEEP (*(.fini))", nops);
  if (!r) line(s, "PROVIDE (__etext = .); PROVIDE (_etext = .); PROVIDE (etext = .);");
  sec(".rodata", pat(k, ".rodata .rodata.* .rez.linkonce.r.*", ".rodata"));
  sec(".rodata1", "*(.rodata1)");
  out(s, ".eh_frame_hdr", "*(.eh_frame_hdr)");
  std::string except = pat(k, ".gcc_except_table .gcc_except_table.*", ".gcc_except_table");
  // This statement and its ONLY_IF_RW twin below are alternatives: the first applies when all the
  // input sections are read-only, the second places the section in the data segment when one is
  // writable. Keep the two bodies alike.
  sec(".eh_frame", "KEEP (*(.eh_frame))", "", "ONLY_IF_RO ");
  sec(".gcc_except_table", except, "", "ONLY_IF_RO ");
  if (!r) {
    // DATA_SEGMENT_ALIGN, DATA_SEGMENT_RELRO_END and DATA_SEGMENT_END work as a set, so -N, which
    // leaves out the first, must leave out the others too.
    if (k.omagic)
      line(s, ". = .;");
    else
      line(s, ". = ALIGN (CONSTANT (MAXPAGESIZE)) - ((CONSTANT (MAXPAGESIZE) - .) & "
              "(CONSTANT (MAXPAGESIZE) - 1)); . = DATA_SEGMENT_ALIGN (CONSTANT (MAXPAGESIZE), "
              "CONSTANT (COMMONPAGESIZE));");
  }
  sec(".eh_frame", "KEEP (*(.eh_frame))", "", "ONLY_IF_RW ");
  sec(".gcc_except_table", except, "", "ONLY_IF_RW ");
  sec(".tdata", pat(k, ".tdata .tdata.* .rez.linkonce.td.*", ".tdata"));
  sec(".tbss", pat(k, ".tbss .tbss.* .rez.linkonce.tb.*", ".tbss") + " *(.tcommon)");
  bool provide_arrays = !r && !k.shared;
  // The start and end symbols bracket the entries for the start-up code of a program. A shared
  // object gets none, as the loader finds its arrays through the dynamic section.
  auto array = [&](const char* name, const char* sym, const std::string& keeps) {
    std::string body;
    if (provide_arrays) body += std::string("PROVIDE_HIDDEN (__") + sym + "_start = .); ";
    body += keeps;
    if (provide_arrays) body += std::string(" PROVIDE_HIDDEN (__") + sym + "_end = .);";
    sec(name, body);
  };
  array(".preinit_array", "preinit_array", "KEEP (*(.preinit_array))");
  array(".init_array", "init_array",
        r ? "KEEP (*(.init_array))" : "KEEP (*(SORT(.init_array.*))) KEEP (*(.init_array))");
  // Mirrors .init_array: the numbered entries come last here because this array is run from its
  // end to its beginning.
  array(".fini_array", "fini_array",
        r ? "KEEP (*(.fini_array))" : "KEEP (*(.fini_array)) KEEP (*(SORT(.fini_array.*)))");
  if (!r) {
    for (const char* n : {"ctors", "dtors"}) {
      // The order matters: crtbegin's piece opens the list and crtend's closes it. The third
      // pattern therefore leaves crtend out, the sorted priorities follow, and the last pattern
      // picks up what remains.
      std::string d = std::string(".") + n;
      sec(d.c_str(), "KEEP (*crtbegin.o(" + d + ")) KEEP (*crtbegin?.o(" + d +
                         ")) KEEP (*(EXCLUDE_FILE (*crtend.o *crtend?.o ) " + d +
                         ")) KEEP (*(SORT(" + d + ".*))) KEEP (*(" + d + "))");
    }
  }
  sec(".jcr", "KEEP (*(.jcr))");
  // Must stay ahead of .data, whose ".data.*" would otherwise take these sections out of the part
  // that becomes read-only after relocation.
  if (!r)
    sec(".data.rel.ro", "*(.data.rel.ro.local* .rez.linkonce.d.rel.ro.local.*) "
                        "*(.data.rel.ro* .rez.linkonce.d.rel.ro.*)");
  sec(".dynamic", "*(.dynamic)");
  // With immediate binding nothing writes .got.plt after start-up, so it joins .got before the
  // relro end. With lazy binding it must stay writable and follows that end, except for its first
  // 12 bytes, which the offset 12 puts on the protected side.
  if (k.relro_now && !r) {
    sec(".got", "*(.got.plt) *(.got)");
    line(s, ". = DATA_SEGMENT_RELRO_END (0, .);");
  } else {
    sec(".got", "*(.got)");
    if (!r && !k.omagic) line(s, ". = DATA_SEGMENT_RELRO_END (12, .);");
    sec(".got.plt", "*(.got.plt)");
  }
  sec(".data", pat(k, ".data .data.* .rez.linkonce.d.*", ".data") +
                   (r ? std::string() : " KEEP (*(.rez.linkonce.d.*personality*))") +
                   (!r || k.constructors ? " SORT(CONSTRUCTORS)" : ""));
  sec(".data1", "*(.data1)");
  if (!r) line(s, "_edata = .; PROVIDE (edata = .); __bss_start = .;");
  // Inside the braces the dot counts from the start of the section, so 10 bytes grow to 12 while
  // an empty .bss is aligned to 1 and stays empty.
  sec(".bss", std::string(r ? "" : "*(.dynbss) ") + pat(k, ".bss .bss.* .rez.linkonce.b.*", ".bss") +
                  " *(COMMON)" + (r ? "" : " . = ALIGN(. != 0 ? 32 / 8 : 1);"));
  if (!r) {
    // Aligned again outside .bss, so that _end is a multiple of 4 even when .bss is empty.
    line(s, ". = ALIGN(32 / 8); . = ALIGN(32 / 8); _end = .; PROVIDE (end = .);");
    if (!k.omagic) line(s, ". = DATA_SEGMENT_END (.);");
  }
  for (const char* n : {".stab", ".stabstr", ".stab.excl", ".stab.exclstr", ".stab.index",
                        ".stab.indexstr", ".comment"})
    out(s, (std::string(n) + " 0").c_str(), std::string("*(") + n + ")");
  for (const char* n : {".debug", ".line", ".debug_srcinfo", ".debug_sfnames", ".debug_aranges",
                        ".debug_pubnames", ".debug_info", ".debug_abbrev", ".debug_line",
                        ".debug_frame", ".debug_str", ".debug_loc", ".debug_macinfo",
                        ".debug_weaknames", ".debug_funcnames", ".debug_typenames",
                        ".debug_varnames", ".debug_pubtypes", ".debug_ranges"}) {
    std::string body = std::string("*(") + n + ")";
    if (!r && std::string(n) == ".debug_info") body = "*(.debug_info .rez.linkonce.wi.*)";
    out(s, (std::string(n) + " 0").c_str(), body);
  }
  out(s, ".rez.attributes 0", "KEEP (*(.rez.attributes))");
  // Every toolchain's stack note: ".note.REZ-stack" and the others' names of that shape.
  if (!r) out(s, "/DISCARD/", "*(.note.*-stack) *(.rez_debuglink)");
  s += "}\n";
  return s;
}

const char* cached(int index, const script_kind& k) {
  static std::string scripts[13];
  // An empty string means not built yet, as build() always writes at least the format lines. The
  // returned pointer stays valid because a filled slot is not changed again.
  if (scripts[index].empty()) scripts[index] = build(k);
  return scripts[index].c_str();
}

}  // namespace

const char* elf_i386_builtin_script(const elf_i386_link_kind& link) {
  script_kind k{};
  if (link.relocatable) {
    k.relocatable = true;
    k.constructors = link.build_constructors;
    return cached(link.build_constructors ? 0 : 1, k);
  }
  if (!link.text_readonly) {
    k.omagic = true;
    return cached(2, k);
  }
  if (!link.demand_paged) return cached(3, k);  // -n: the default layout
  k.combreloc = link.combreloc;
  // Immediate binding without combined relocations falls back to the plain variant; there is no
  // script for that pair.
  k.relro_now = link.combreloc && link.relro && link.now;
  k.pie = link.pie;
  k.shared = !link.pie && link.shared;
  int base = k.pie ? 4 : k.shared ? 7 : 10;
  // Each base has up to three variants: position-independent executables use slots 4 to 6, shared
  // objects 7 to 9 and fixed-base programs 10 to 12. A shared object with combined relocations but
  // no immediate binding gets 7 + 1 = 8.
  int variant = k.relro_now ? 0 : k.combreloc ? 1 : 2;
  if (!k.pie && !k.shared && variant == 2) return cached(12, k);
  return cached(base + variant, k);
}
