// OS ABI names, handler and sniffer registrations, detection, the generic ELF sniffer and
// the `set osabi` / `show osabi` setting.
#include "dorv/arch/osabi.h"

#include <cstring>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

namespace {

const char* const dorv_osabi_names[] = {
    "none",         "SVR4",        "Ixo/Hurd",     "Solaris",     "OSF/1",     "Ixo/Linux",
    "FreeBSD a.out", "FreeBSD ELF", "NetBSD a.out", "NetBSD ELF",  "OpenBSD ELF", "Windows CE",
    "DJGPP",        "Irix",        "Interix",      "HP/UX ELF",   "HP/UX SOM", "QNX Neutrino",
    "Cygwin",       "AIX",         "<invalid>",
};

struct osabi_handler {
  const zel_arch_info* arch_info;
  int osabi;
  dorvarch_init_osabi_ftype* init_osabi;
};
std::vector<osabi_handler> handlers;  // in registration order

struct osabi_sniffer {
  zel_architecture arch;
  zel_flavour flavour;
  dorvarch_osabi_sniffer_ftype* sniffer;
};
std::vector<osabi_sniffer> sniffers;  // newest first

// "auto", "default", "none", the nineteen names and the terminator.
const char* available_names[23] = {"auto", "default", "none", nullptr};
const char* set_osabi_string = available_names[0];

enum { osabi_auto = 0, osabi_user = 2 };
int user_osabi_state = osabi_auto;
int user_selected_osabi = DORV_OSABI_UNKNOWN;

bool can_run_code_for(const zel_arch_info* a, const zel_arch_info* b) {
  return a == b || a->compatible(a, b) == a;
}

}  // namespace

const char* dorvarch_osabi_name(int osabi) {
  if (osabi >= DORV_OSABI_UNKNOWN && osabi < DORV_OSABI_INVALID) return dorv_osabi_names[osabi];
  return dorv_osabi_names[DORV_OSABI_INVALID];
}

void dorvarch_register_osabi(zel_architecture arch, unsigned long machine, int osabi,
                             dorvarch_init_osabi_ftype* init_osabi) {
  const zel_arch_info* arch_info = zel_lookup_arch(arch, machine);
  dorv_assert(arch_info);
  if (osabi == DORV_OSABI_UNKNOWN)
    internal_error(__FILE__, __LINE__,
                   _("dorvarch_register_osabi: An attempt to register a handler for OS ABI \"%s\" for "
                     "architecture %s was made.  The handler will not be registered"),
                   dorvarch_osabi_name(osabi), zel_printable_arch_mach(arch, machine));
  for (const osabi_handler& h : handlers)
    if (h.arch_info == arch_info && h.osabi == osabi)
      internal_error(__FILE__, __LINE__,
                     _("dorvarch_register_osabi: A handler for OS ABI \"%s\" has already been "
                       "registered for architecture %s"),
                     dorvarch_osabi_name(osabi), arch_info->printable_name);
  handlers.push_back({arch_info, osabi, init_osabi});
  const char* name = dorvarch_osabi_name(osabi);
  const char** slot = available_names;
  while (*slot != nullptr && *slot != name) slot++;
  if (*slot == nullptr) *slot = name;
}

void dorvarch_register_osabi_sniffer(zel_architecture arch, zel_flavour flavour,
                                     dorvarch_osabi_sniffer_ftype* sniffer) {
  sniffers.insert(sniffers.begin(), {arch, flavour, sniffer});
}

int dorvarch_lookup_osabi(zel* file) {
  if (user_osabi_state == osabi_user) return user_selected_osabi;
  if (file == nullptr || sniffers.empty()) return DORV_OSABI_DEFAULT;
  int match = DORV_OSABI_UNKNOWN;
  bool match_specific = false;
  zel_architecture file_arch = zel_get_arch(file);
  zel_flavour flavour = file->target->flavour;
  for (const osabi_sniffer& s : sniffers) {
    if ((s.arch != zel_arch_unknown && s.arch != file_arch) || s.flavour != flavour) continue;
    int osabi = s.sniffer(file);
    if (osabi < DORV_OSABI_UNKNOWN || osabi >= DORV_OSABI_INVALID)
      internal_error(__FILE__, __LINE__,
                     _("dorvarch_lookup_osabi: invalid OS ABI (%d) from sniffer for architecture %s flavour %d"),
                     osabi, zel_printable_arch_mach(file_arch, 0), static_cast<int>(flavour));
    if (osabi == DORV_OSABI_UNKNOWN) continue;
    bool specific = s.arch != zel_arch_unknown;
    if (match == DORV_OSABI_UNKNOWN) {
      match = osabi;
      match_specific = specific;
    } else if (!match_specific || specific) {
      if (!match_specific && specific) {
        match = osabi;
        match_specific = true;
      } else {
        internal_error(__FILE__, __LINE__,
                       _("dorvarch_lookup_osabi: multiple %sspecific OS ABI match for architecture %s "
                         "flavour %d: first match \"%s\", second match \"%s\""),
                       match_specific ? "" : "non-", zel_printable_arch_mach(file_arch, 0),
                       static_cast<int>(flavour), dorvarch_osabi_name(match), dorvarch_osabi_name(osabi));
      }
    }
  }
  return match == DORV_OSABI_UNKNOWN ? DORV_OSABI_DEFAULT : match;
}

void dorvarch_init_osabi(dorvarch_info info, dorvarch* dorvarch) {
  if (info.osabi == DORV_OSABI_UNKNOWN) return;
  for (const osabi_handler& h : handlers) {
    if (h.osabi == info.osabi && can_run_code_for(info.zel_arch_info, h.arch_info)) {
      h.init_osabi(info, dorvarch);
      return;
    }
  }
  warning("A handler for the OS ABI \"%s\" is not built into this configuration\n"
          "of DORV.  Attempting to continue with the default %s settings.\n",
          dorvarch_osabi_name(info.osabi), info.zel_arch_info->printable_name);
}

// The ELF sniffer.

namespace {

constexpr unsigned MAX_NOTESZ = 128;

// Whether the note at the start of a section's first bytes (the section is section_size
// long; at most MAX_NOTESZ of it are in note) is owned by name, with a descriptor of
// descsz bytes and the given type. The three words are in the file's byte order.
bool check_note(zel* file, const uint8_t* note, zel_size_type section_size, const char* name,
                unsigned descsz, unsigned type) {
  size_t namelen = strlen(name) + 1;
  size_t notesz = 12 + ((namelen + 3) & ~size_t{3}) + ((descsz + 3) & ~size_t{3});
  dorv_assert(notesz <= MAX_NOTESZ);
  if (notesz > section_size) return false;
  return H_GET_32(file, note) == namelen && strcmp(reinterpret_cast<const char*>(note + 12), name) == 0 &&
         H_GET_32(file, note + 4) == descsz && H_GET_32(file, note + 8) == type;
}

void sniff_abi_tag_section(zel* file, zel_section* sect, int* osabi) {
  const char* name = sect->name;
  if (name == nullptr) return;
  auto read_first = [&](uint8_t* note) {
    zel_size_type n = sect->size < MAX_NOTESZ ? sect->size : MAX_NOTESZ;
    memset(note, 0, MAX_NOTESZ);
    return zel_get_section_contents(file, sect, note, 0, n);
  };
  uint8_t note[MAX_NOTESZ + 1];
  note[MAX_NOTESZ] = 0;
  if (strcmp(name, ".note.ABI-tag") == 0) {
    if (!read_first(note)) return;
    if (check_note(file, note, sect->size, "REZ", 16, 1)) {
      unsigned os_number = H_GET_32(file, note + 16);
      switch (os_number) {
        case 0: *osabi = DORV_OSABI_LINUX; break;
        case 1: *osabi = DORV_OSABI_HURD; break;
        case 2: *osabi = DORV_OSABI_SOLARIS; break;
        case 3: *osabi = DORV_OSABI_FREEBSD_ELF; break;
        case 4: *osabi = DORV_OSABI_NETBSD_ELF; break;
        default:
          // A number this system does not know is bad data, not a fault of ours: a
          // complaint, which the complaints setting keeps quiet by default.
          complaint(symfile_complaints, _("generic_elf_osabi_sniff_abi_tag_sections: unknown OS number %d"),
                    static_cast<int>(os_number));
          *osabi = DORV_OSABI_UNKNOWN;
      }
      return;
    }
    if (check_note(file, note, sect->size, "FreeBSD", 4, 1)) *osabi = DORV_OSABI_FREEBSD_ELF;
    return;
  }
  if (strcmp(name, ".note.netbsd.ident") == 0) {
    if (read_first(note) && check_note(file, note, sect->size, "NetBSD", 4, 1)) *osabi = DORV_OSABI_NETBSD_ELF;
    return;
  }
  if (strcmp(name, ".note.openbsd.ident") == 0) {
    if (read_first(note) && check_note(file, note, sect->size, "OpenBSD", 4, 1)) *osabi = DORV_OSABI_OPENBSD_ELF;
    return;
  }
  if (strcmp(name, ".note.netbsdcore.procinfo") == 0) *osabi = DORV_OSABI_NETBSD_ELF;
}

void sniff_notes(zel* file, int* osabi) {
  for (zel_section* s = file->sections; s != nullptr; s = s->next) sniff_abi_tag_section(file, s, osabi);
}

}  // namespace

int generic_elf_osabi_sniffer(zel* file) {
  const uint8_t* ident = elf_elfheader(file)->e_ident;
  int osabi = DORV_OSABI_UNKNOWN;
  switch (ident[7]) {
    case 0: sniff_notes(file, &osabi); break;
    case 1:
      osabi = DORV_OSABI_HPUX_ELF;
      sniff_notes(file, &osabi);
      break;
    case 2: osabi = DORV_OSABI_NETBSD_ELF; break;
    case 3: osabi = DORV_OSABI_LINUX; break;
    case 4: osabi = DORV_OSABI_HURD; break;
    case 6: osabi = DORV_OSABI_SOLARIS; break;
    case 9: osabi = DORV_OSABI_FREEBSD_ELF; break;
    default: break;
  }
  if (osabi == DORV_OSABI_UNKNOWN && memcmp(ident + 8, "FreeBSD", 8) == 0) osabi = DORV_OSABI_FREEBSD_ELF;
  return osabi;
}

// The setting.

namespace {

void set_osabi(char*, int, cmd_list_element*) {
  if (strcmp(set_osabi_string, "auto") == 0) {
    user_osabi_state = osabi_auto;
  } else if (strcmp(set_osabi_string, "default") == 0) {
    user_selected_osabi = DORV_OSABI_DEFAULT;
    user_osabi_state = osabi_user;
  } else if (strcmp(set_osabi_string, "none") == 0) {
    user_selected_osabi = DORV_OSABI_UNKNOWN;
    user_osabi_state = osabi_user;
  } else {
    int i = DORV_OSABI_UNKNOWN + 1;
    while (i < DORV_OSABI_INVALID && strcmp(set_osabi_string, dorv_osabi_names[i]) != 0) i++;
    if (i == DORV_OSABI_INVALID)
      internal_error(__FILE__, __LINE__, _("Invalid OS ABI \"%s\" passed to command handler."), set_osabi_string);
    user_selected_osabi = i;
    user_osabi_state = osabi_user;
  }
  dorvarch_info info;
  dorvarch_info_init(&info);
  if (!dorvarch_update_p(info)) internal_error(__FILE__, __LINE__, _("Updating OS ABI failed."));
}

void show_osabi(ui_file* file, int, cmd_list_element*, const char*) {
  if (user_osabi_state == osabi_auto)
    fprintf_filtered(file, _("The current OS ABI is \"auto\" (currently \"%s\").\n"),
                     dorvarch_osabi_name(dorvarch_osabi(current_dorvarch)));
  else
    fprintf_filtered(file, _("The current OS ABI is \"%s\".\n"), dorvarch_osabi_name(user_selected_osabi));
  fprintf_filtered(file, _("The default OS ABI is \"%s\".\n"), dorvarch_osabi_name(DORV_OSABI_DEFAULT));
}

}  // namespace

void _initialize_dorv_osabi() {
  if (strcmp(dorv_osabi_names[DORV_OSABI_INVALID], "<invalid>") != 0)
    internal_error(__FILE__, __LINE__, _("_initialize_dorv_osabi: dorv_osabi_names[] is inconsistent"));
  dorvarch_register_osabi_sniffer(zel_arch_unknown, zel_target_elf_flavour, generic_elf_osabi_sniffer);
  add_setshow_enum_cmd("osabi", class_support, available_names, &set_osabi_string, _("Set OS ABI of target."),
                       _("Show OS ABI of target."), nullptr, set_osabi, show_osabi, &setlist, &showlist);
  user_osabi_state = osabi_auto;
}
