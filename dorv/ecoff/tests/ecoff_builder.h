// A test-only ECOFF back end: a builder that lays out one object's symbolic information
// (file descriptors, local and external symbols, auxiliary entries, procedure
// descriptors, relative-file tables, line bytes and string spaces) in an external form of
// its own, and the swap record that reads that form back. The reader gets both through
// the entry the ELF reader and the ECOFF read hook use, and the objfile is the machine's
// C library opened without its symbols, with every section offset 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorv/ecoff/tests/test_swap.h"
#include "zel/ecoff.h"

struct objfile;
struct zel;

namespace ecoff_test {

uint32_t tir_word(unsigned bt, std::vector<unsigned> tqs = {}, bool bitfield = false, bool continued = false);
uint32_t rndx_word(unsigned rfd, unsigned index);

struct Builder {
  struct Sym {
    SYMR s;
    std::string name;
    bool named;
  };
  struct File {
    std::string name;
    zel_vma adr = 0;
    bool bigend = false;
    int lang = 0;
    bool stripped = false;
    std::vector<Sym> syms;
    std::vector<uint32_t> aux;
    std::vector<PDR> pdrs;
    std::vector<uint8_t> lines;
    std::vector<int32_t> rfds;
    bool no_rfd_table = false;
  };
  struct Ext {
    int ifd;
    std::string name;
    SYMR s;
  };
  std::vector<File> files;
  std::vector<Ext> exts;
  // A file descriptor to spoil after layout (index, field setter).
  std::vector<std::pair<int, void (*)(FDR&)>> fdr_patches;

  int file(const std::string& name, zel_vma adr = 0, bool bigend = false);
  File& cur() { return files.back(); }
  // A local symbol of the newest file; a null name gives iss 0. Returns its index.
  int sym(const char* name, unsigned st, unsigned sc, zel_vma value, unsigned index);
  // An auxiliary word of the newest file; returns its index within the file.
  int aux(uint32_t word);
  int ext(int ifd, const char* name, unsigned st, unsigned sc, zel_vma value, unsigned index = indexNil);
  void pdr(int isym, zel_vma adr, int lnLow, int lnHigh, long line_offset, int iline = 0);

  // The laid-out tables; valid while the builder lives.
  ecoff_symbolic_info* build();

 private:
  ecoff_symbolic_info info_{};
  std::vector<uint8_t> fdr_raw_, sym_raw_, ext_raw_, pdr_raw_, rfd_raw_, line_raw_;
  std::vector<aux_ext> aux_raw_;
  std::string ss_, ssext_;
};

// An objfile over the machine's C library with all section offsets 0, and the reader's
// complaints shown without a limit. Freed with the fixture.
struct Objfile {
  objfile* obj = nullptr;
  explicit Objfile(const char* path = "/usr/lib/i386-linux-gnu/libc.so.6");
  // Over a file already opened and checked (it is closed with the objfile).
  explicit Objfile(zel* file);
  void make(const char* path);
  void make_from(zel* file);
  ~Objfile();
};

// Reads the builder's information as the ELF reader would (minimal symbols installed).
void read_psymtabs(objfile* obj, Builder& b);

}  // namespace ecoff_test
