// Separate debug files: a stripped objfile's debugging information in a second file,
// found through the ELF build-id note under the debug-file directory's ".build-id" tree,
// or through the ".rez_debuglink" section's base name and CRC-32 beside the file, in its
// ".debug" directory and under the debug-file directory.
#include "dorv/objfiles/separate_debug.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/target/core.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "support/paths.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

// Finds the file that holds a stripped objfile's debugging information and reads it as a second
// objfile linked to the first. The search tries the build id first and accepts a file only if its
// own id matches; failing that, it tries the debug link's base name in several directories and
// compares the CRC. Both loading routines share this search: one attaches a debug file to an
// objfile without partial symbols, the other brings the link up to date when symbols are read
// again. File names pass between the functions as heap strings that the receiver frees.
extern char* debug_file_directory;
extern char* dorv_sysroot;

namespace {

// Joins PATH and PART with one '/' where neither supplies it.
void append_path(std::string& path, const std::string& part) {
  // If both sides bring a slash, both stay: "/usr/lib/debug/" and "/usr/bin/" give a double slash,
  // which a path lookup treats as one. An empty PATH gets no slash added.
  if (!path.empty() && path.back() != '/' && !part.empty() && part.front() != '/') path += '/';
  path += part;
}

// A std::string must not be built from a null pointer, so an unset directory reads as the empty
// string.
const char* directory_setting() { return debug_file_directory != nullptr ? debug_file_directory : ""; }

// The build-id candidate, verified; empty when there is none or it does not match.
std::string build_id_candidate(objfile* objfile) {
  build_id* id = build_id_zel_get(objfile->ozel);
  if (id == nullptr) return {};
  char* name = build_id_to_debug_filename(id);
  std::string result;
  if (name != nullptr) {
    if (build_id_verify(name, id)) {
      // A file that still sits under its build-id name would find itself here. It is turned down,
      // since reading it again as its own debug file would add nothing.
      if (strcmp(name, objfile->name) == 0)
        warning(_("\"%s\": separate debug info file has no debug info"), name);
      else
        result = name;
    }
    xfree(name);
  }
  xfree(id);
  return result;
}

void show_debug_file_directory(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The directory where separate debug symbols are searched for is \"%s\".\n"), value);
}

}  // namespace

// Returns a heap copy of the id, so it stays usable after FILE is closed. Null means no file, not
// an ELF object, or no id recorded. The format test comes before elf_tdata because the ELF data
// belongs to files recognised as objects.
build_id* build_id_zel_get(zel* file) {
  if (file == nullptr || file->target->flavour != zel_target_elf_flavour || file->format != zel_object) return nullptr;
  const elf_object_data* data = elf_tdata(file);
  if (data == nullptr || data->build_id == nullptr || data->build_id_size == 0) return nullptr;
  auto* id = static_cast<build_id*>(xmalloc(sizeof(build_id) + data->build_id_size));
  id->size = data->build_id_size;
  memcpy(id->data, data->build_id, data->build_id_size);
  return id;
}

// The first byte names a subdirectory and the rest the file: the id ab cd ef gives
// "<directory>/.build-id/ab/cdef.debug". Returns null when no such file exists, otherwise the
// resolved path on the heap.
char* build_id_to_debug_filename(const build_id* id) {
  if (id == nullptr || id->size == 0) return nullptr;
  std::string name = directory_setting();
  name += "/.build-id/";
  // Two hex digits and the terminating null.
  char hex[3];
  for (uint32_t i = 0; i < id->size; i++) {
    snprintf(hex, sizeof hex, "%02x", id->data[i]);
    name += hex;
    if (i == 0 && id->size > 1) name += '/';
  }
  name += ".debug";
  if (access(name.c_str(), F_OK) != 0) return nullptr;
  return lrealpath(name.c_str());
}

// Opens NAME and returns 1 only when it is an object file with exactly the id CHECK. A file with
// another id or none is reported and skipped; one that cannot be opened or is no object file is
// skipped silently.
int build_id_verify(const char* name, const build_id* check) {
  zel* file = zel_openr(name, ixotarget_for_open());
  if (file == nullptr) return 0;
  int verified = 0;
  if (!zel_check_format(file, zel_object)) {
    // Not an object file: not verified.
  } else if (build_id* found = build_id_zel_get(file)) {
    // The sizes are compared first, so memcmp runs only when both ids have check->size bytes.
    if (found->size != check->size || memcmp(found->data, check->data, check->size) != 0)
      warning(_("File \"%s\" has a different build-id, file skipped"), name);
    else
      verified = 1;
    xfree(found);
  } else {
    warning(_("File \"%s\" has no build-id, file skipped"), name);
  }
  // A failed close is only reported; the verdict on the id stands.
  if (!zel_close(file)) warning(_("cannot close \"%s\": %s"), name, zel_errmsg(zel_get_error()));
  return verified;
}

// Writes *crc only on success. The caller owns the returned name.
char* get_debug_link_info(objfile* objfile, unsigned long* crc) {
  uint32_t value = 0;
  char* name = zel_get_rez_debuglink_info(objfile->ozel, &value);
  if (name == nullptr) return nullptr;
  *crc = value;
  // The library's string is released with free, and callers get a copy that they can release with
  // xfree like other names here.
  char* result = xstrdup(name);
  free(name);
  return result;
}

int separate_debug_file_exists(const char* name, unsigned long crc) {
  uint32_t file_crc;
  // file_crc is set by the call, so it is compared only after the call reports success.
  return zel_rez_debuglink_file_crc(name, &file_crc) && file_crc == crc;
}

// Returns the first acceptable file. For /usr/bin/ls with link name ls.debug and debug directory
// /usr/lib/debug, the link is tried as /usr/bin/ls.debug, /usr/bin/.debug/ls.debug and
// /usr/lib/debug/usr/bin/ls.debug.
char* find_separate_debug_file(objfile* objfile) {
  std::string by_id = build_id_candidate(objfile);
  if (!by_id.empty()) return xstrdup(by_id.c_str());

  unsigned long crc = 0;
  char* basename = get_debug_link_info(objfile, &crc);
  if (basename == nullptr) return nullptr;
  std::string base = basename;
  xfree(basename);

  const char* slash = strrchr(objfile->name, '/');
  if (slash == nullptr) return nullptr;
  // The length includes the slash, so a base name can be appended directly.
  std::string dir(objfile->name, static_cast<size_t>(slash - objfile->name) + 1);

  std::string candidates[4];
  candidates[0] = dir + base;
  candidates[1] = dir + ".debug/" + base;
  candidates[2] = directory_setting();
  append_path(candidates[2], dir);
  append_path(candidates[2], base);
  int count = 3;
  // A file under the system root: the debug-file directory stands for the root.
  if (char* canon = lrealpath(dir.c_str())) {
    std::string canon_dir = canon;
    xfree(canon);
    std::string root = dorv_sysroot != nullptr ? dorv_sysroot : "";
    // The character after the root must be a slash, or a root of "/sr" would also match
    // "/srv/lib". With root "/sr", the directory /sr/usr/bin is looked up as usr/bin under the
    // debug directory. An empty root matches too, and then the candidate differs from the third
    // only where symbolic links were resolved.
    if (canon_dir.compare(0, root.size(), root) == 0 && canon_dir.size() > root.size() &&
        canon_dir[root.size()] == '/') {
      candidates[3] = directory_setting();
      append_path(candidates[3], canon_dir.substr(root.size()));
      append_path(candidates[3], base);
      count = 4;
    }
  }
  for (int i = 0; i < count; i++)
    if (separate_debug_file_exists(candidates[i].c_str(), crc)) return xstrdup(candidates[i].c_str());
  return nullptr;
}

// Keeps the attached debug file if the search still gives the same name, drops it if the search
// gives another or none, and reads the new one where needed.
void reread_separate_symbols(objfile* objfile) {
  char* debug_file = find_separate_debug_file(objfile);
  struct objfile* debug = objfile->separate_debug_objfile;
  if (debug != nullptr && (debug_file == nullptr || strcmp(debug_file, debug->name) != 0)) {
    free_objfile(debug);
    debug = nullptr;
  }
  // The test reads the objfile's field and not the local pointer, so a replacement is loaded only
  // if free_objfile has cleared that field.
  if (debug_file != nullptr && objfile->separate_debug_objfile == nullptr) {
    // The parent's section offsets are passed on, so that the debug symbols land where the
    // parent's sections are.
    debug = symbol_file_add_with_addrs_or_offsets(symfile_zel_open(debug_file), info_verbose, nullptr,
                                                  objfile->section_offsets, objfile->num_sections, 0,
                                                  objfile->flags & 0x3c);
    objfile->separate_debug_objfile = debug;
    debug->separate_debug_objfile_backlink = objfile;
  }
  xfree(debug_file);
}

void attach_separate_debug_file(objfile* objfile, int from_tty, const section_addr_info* addrs, int flags) {
  // A debug file is never given a debug file of its own.
  static bool adding_debug_file = false;
  // Partial symbol tables mean that the file brought its own debugging information. The flag stops
  // the nested call that reading the debug file can lead to.
  if (objfile->psymtabs != nullptr || adding_debug_file) return;
  char* debug_file = find_separate_debug_file(objfile);
  if (debug_file == nullptr) return;
  cleanup* chain = make_cleanup(xfree, debug_file);
  adding_debug_file = true;
  // Reading symbols can leave by an error. Resetting the flag in a cleanup ensures that later
  // objfiles still get their debug files.
  make_cleanup([](void*) { adding_debug_file = false; }, nullptr);
  // The copy belongs to the cleanup chain; the caller's table is neither changed nor freed here.
  section_addr_info* copy = addrs != nullptr ? copy_section_addr_info(addrs) : nullptr;
  if (copy != nullptr) make_cleanup_free_section_addr_info(copy);
  struct objfile* debug = symbol_file_add(debug_file, from_tty, copy, 0, flags);
  objfile->separate_debug_objfile = debug;
  debug->separate_debug_objfile_backlink = objfile;
  put_objfile_before(debug, objfile);
  do_cleanups(chain);
}

// The command stores straight into debug_file_directory. directory_setting reads that variable
// during each search, so a new value takes effect with the next one.
void _initialize_separate_debug() {
  add_setshow_optional_filename_cmd(
      "debug-file-directory", class_support, &debug_file_directory,
      _("Set the directory where separate debug symbols are searched for."),
      _("Show the directory where separate debug symbols are searched for."),
      _("Separate debug symbols are first searched for in the same\ndirectory as the binary, then in the `.debug' "
        "subdirectory,\nand lastly at the path of the directory of the binary with\nthe global debug-file directory "
        "prepended."),
      nullptr, show_debug_file_directory, &setlist, &showlist);
}
