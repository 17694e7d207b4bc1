// OS ABIs: the operating-system conventions a program follows on top of its processor,
// detected from the object file by registered sniffers and applied to a vector being
// built by the handler registered for the architecture and OS ABI.
#pragma once

#include "dorv/arch/registry.h"

enum dorv_osabi {
  DORV_OSABI_UNINITIALIZED = -1,
  DORV_OSABI_UNKNOWN = 0,
  DORV_OSABI_SVR4,
  DORV_OSABI_HURD,
  DORV_OSABI_SOLARIS,
  DORV_OSABI_OSF1,
  DORV_OSABI_LINUX,
  DORV_OSABI_FREEBSD_AOUT,
  DORV_OSABI_FREEBSD_ELF,
  DORV_OSABI_NETBSD_AOUT,
  DORV_OSABI_NETBSD_ELF,
  DORV_OSABI_OPENBSD_ELF,
  DORV_OSABI_WINCE,
  DORV_OSABI_GO32,
  DORV_OSABI_IRIX,
  DORV_OSABI_INTERIX,
  DORV_OSABI_HPUX_ELF,
  DORV_OSABI_HPUX_SOM,
  DORV_OSABI_QNXNTO,
  DORV_OSABI_CYGWIN,
  DORV_OSABI_AIX,
  DORV_OSABI_INVALID,
};

// This configuration's default.
constexpr int DORV_OSABI_DEFAULT = DORV_OSABI_LINUX;

typedef void dorvarch_init_osabi_ftype(dorvarch_info info, dorvarch* dorvarch);
typedef int dorvarch_osabi_sniffer_ftype(zel* file);

const char* dorvarch_osabi_name(int osabi);
void dorvarch_register_osabi(zel_architecture arch, unsigned long machine, int osabi,
                             dorvarch_init_osabi_ftype* init_osabi);
void dorvarch_register_osabi_sniffer(zel_architecture arch, zel_flavour flavour,
                                     dorvarch_osabi_sniffer_ftype* sniffer);
int dorvarch_lookup_osabi(zel* file);
void dorvarch_init_osabi(dorvarch_info info, dorvarch* dorvarch);
int generic_elf_osabi_sniffer(zel* file);
