// A target whose memory is an object file's section contents: the file's allocated
// sections at their addresses, read only. It lets code written against the target
// interface look into a file that no process has loaded.
#include "dorv/target/zel_target.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/target/section_table.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

LONGEST target_zel_xfer_partial(target_ops* ops, target_object object, const char*, unsigned char* readbuf,
                                const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY) return -1;
  section_table* s = target_section_by_addr(ops, static_cast<CORE_ADDR>(offset));
  if (s == nullptr) return -1;
  // Within one section only: the caller asks again for what lies beyond.
  if (offset + static_cast<ULONGEST>(len) > s->endaddr) len = static_cast<LONGEST>(s->endaddr - offset);
  if (writebuf != nullptr || readbuf == nullptr) return -1;
  if (!zel_get_section_contents(s->zel, s->the_zel_section, readbuf, static_cast<file_ptr>(offset - s->addr),
                                static_cast<zel_size_type>(len)))
    return -1;
  return len;
}

void target_zel_xclose(target_ops* ops, int) {
  zel_close(static_cast<zel*>(ops->to_data));
  xfree(ops->to_sections);
  delete ops;
}

}  // namespace

void build_target_sections_from_zel(target_ops* targ, zel* file) {
  int count = static_cast<int>(file->section_count);
  int start = target_resize_to_sections(targ, count);
  section_table* entry = targ->to_sections + start;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_ALLOC) == 0 || s->size == 0) continue;
    if (entry - (targ->to_sections + start) >= count)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "build_target_sections_from_zel",
                     "cl.end - start <= count");
    *entry++ = section_table{static_cast<CORE_ADDR>(s->vma), static_cast<CORE_ADDR>(s->vma + s->size), s, file};
  }
  // The entries not used (sections not allocated, or empty) are not part of the table.
  targ->to_sections_end = entry;
}

target_ops* target_zel_reopen(zel* file) {
  auto* t = new target_ops{};
  t->to_shortname = "zel";
  t->to_longname = "ZEL backed target";
  t->to_doc = "You should never see this";
  t->to_data = file;
  t->to_xfer_partial = target_zel_xfer_partial;
  t->to_xclose = target_zel_xclose;
  t->to_magic = OPS_MAGIC;
  build_target_sections_from_zel(t, file);
  return t;
}
