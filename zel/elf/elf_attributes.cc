// Object attributes of an open file: the per-vendor tables, setting and finding values,
// and reading them from an attributes section. Every length in the section is cut to
// what contains it, and every value is read through bounded decoders, so a section whose
// lengths lie can only end the reading early.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/elf/elf_internal.h"
#include "support/byte_reader.h"

namespace {

void check_vendor(int vendor) {
  if (vendor != OBJ_ATTR_PROC && vendor != OBJ_ATTR_REZ) _zel_abort(__FILE__, __LINE__, "elf_new_obj_attr");
}

}  // namespace

char* _zel_elf_attr_strdup(zel* file, const char* s) {
  size_t len = std::strlen(s) + 1;
  char* p = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(len)));
  if (p) std::memcpy(p, s, len);
  return p;
}

object_attribute* elf_new_obj_attr(zel* file, int vendor, int tag) {
  check_vendor(vendor);
  elf_object_data* t = elf_tdata(file);
  if (tag >= 0 && tag < NUM_KNOWN_OBJ_ATTRIBUTES) return &t->known_obj_attributes[vendor][tag];
  auto* node = static_cast<object_attribute_node*>(zel_zalloc(file, sizeof(object_attribute_node)));
  if (!node) return nullptr;
  node->tag = tag;
  object_attribute_node** link = &t->other_obj_attributes[vendor];
  while (*link && (*link)->tag <= tag) link = &(*link)->next;
  node->next = *link;
  *link = node;
  return &node->attr;
}

int rez_obj_attrs_arg_type(int tag) {
  if (tag == Tag_compatibility) return 3;
  return (tag & 1) ? 2 : 1;
}

int _zel_elf_obj_attrs_arg_type(zel* file, int vendor, int tag) {
  switch (vendor) {
    case OBJ_ATTR_PROC: {
      const elf_backend_data* bed = get_elf_backend_data(file);
      return bed->obj_attrs_arg_type ? bed->obj_attrs_arg_type(tag) : 0;
    }
    case OBJ_ATTR_REZ:
      return rez_obj_attrs_arg_type(tag);
    default:
      _zel_abort(__FILE__, __LINE__, "_zel_elf_obj_attrs_arg_type");
  }
}

int zel_elf_get_obj_attr_int(zel* file, int vendor, int tag) {
  elf_object_data* t = elf_tdata(file);
  if (tag >= 0 && tag < NUM_KNOWN_OBJ_ATTRIBUTES)
    return static_cast<int>(t->known_obj_attributes[vendor][tag].i);
  for (object_attribute_node* p = t->other_obj_attributes[vendor]; p; p = p->next) {
    if (p->tag == tag) return static_cast<int>(p->attr.i);
    if (p->tag > tag) break;
  }
  return 0;
}

void zel_elf_add_obj_attr_int(zel* file, int vendor, int tag, unsigned value) {
  object_attribute* attr = elf_new_obj_attr(file, vendor, tag);
  if (!attr) return;
  attr->type = 1;
  attr->i = value;
}

void zel_elf_add_obj_attr_string(zel* file, int vendor, int tag, const char* s) {
  object_attribute* attr = elf_new_obj_attr(file, vendor, tag);
  if (!attr) return;
  attr->type = 2;
  attr->s = _zel_elf_attr_strdup(file, s);
}

void zel_elf_add_obj_attr_compat(zel* file, int vendor, unsigned flag, const char* s) {
  check_vendor(vendor);
  auto* node = static_cast<object_attribute_node*>(zel_zalloc(file, sizeof(object_attribute_node)));
  if (!node) return;
  node->tag = Tag_compatibility;
  node->attr.type = 3;
  node->attr.i = flag;
  node->attr.s = _zel_elf_attr_strdup(file, s);
  object_attribute_node** link = &elf_tdata(file)->other_obj_attributes[vendor];
  while (*link && (*link)->tag == Tag_compatibility) {
    int cmp = std::strcmp((*link)->attr.s ? (*link)->attr.s : "", node->attr.s ? node->attr.s : "");
    if (cmp > 0 || (cmp == 0 && (*link)->attr.i > flag)) break;
    link = &(*link)->next;
  }
  node->next = *link;
  *link = node;
}

void _zel_elf_parse_attributes(zel* file, elf_shdr* hdr) {
  std::unique_ptr<uint8_t, decltype(&std::free)> contents(
      elf_read_malloc(file, hdr->sh_offset, hdr->sh_size), &std::free);
  if (!contents || hdr->sh_size == 0) return;
  const uint8_t* p = contents.get();
  if (*p != 'A') return;
  bool big = file->target->byteorder == ZEL_ENDIAN_BIG;
  const char* proc_vendor = get_elf_backend_data(file)->obj_attrs_vendor;
  uint64_t left = hdr->sh_size - 1;
  uint64_t pos = 1;
  while (left > 0) {
    ixo::ByteReader sub(p + pos, left, big);
    uint32_t section_len;
    if (!sub.get_u32(section_len)) return;
    uint64_t slen = section_len > left ? left : section_len;
    left -= slen;
    uint64_t next = pos + slen;
    // A subsection shorter than its own length field ends the reading.
    if (slen < 4) return;
    ixo::ByteReader body(p + pos + 4, slen - 4, big);
    const char* vendor_text;
    size_t namelen;
    if (!body.get_cstring(vendor_text, &namelen)) {
      pos = next;
      continue;
    }
    int vendor = -1;
    if (proc_vendor && std::strcmp(vendor_text, proc_vendor) == 0) vendor = OBJ_ATTR_PROC;
    else if (std::strcmp(vendor_text, "rez") == 0) vendor = OBJ_ATTR_REZ;
    if (vendor < 0) {
      pos = next;
      continue;
    }
    while (!body.at_end()) {
      size_t block_start = body.offset();
      uint64_t tag;
      uint32_t block_len;
      if (!body.get_uleb(tag) || !body.get_u32(block_len)) break;
      uint64_t avail = body.size() - block_start;
      uint64_t blen = block_len > avail ? avail : block_len;
      if (blen < body.offset() - block_start) blen = body.offset() - block_start;
      uint64_t block_end = block_start + blen;
      if (tag == Tag_File) {
        ixo::ByteReader attrs(body.here(), block_end - body.offset(), big);
        while (!attrs.at_end()) {
          uint64_t atag;
          if (!attrs.get_uleb(atag)) break;
          int type = _zel_elf_obj_attrs_arg_type(file, vendor, static_cast<int>(atag));
          uint64_t value = 0;
          const char* text = nullptr;
          if ((type & 1) && !attrs.get_uleb(value)) break;
          if ((type & 2) && !attrs.get_cstring(text)) break;
          if (type == 1) zel_elf_add_obj_attr_int(file, vendor, static_cast<int>(atag), static_cast<unsigned>(value));
          else if (type == 2) zel_elf_add_obj_attr_string(file, vendor, static_cast<int>(atag), text);
          else if (type == 3) zel_elf_add_obj_attr_compat(file, vendor, static_cast<unsigned>(value), text);
          else _zel_abort(__FILE__, __LINE__, "_zel_elf_parse_attributes");
        }
      }
      if (!body.seek(block_end)) break;
    }
    pos = next;
  }
}
