// Object attributes going out: the size and contents of an attributes section, copying a
// file's attributes into another, and the check of compatibility tags when two files'
// attributes are merged.
#include <cstring>

#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_internal.h"

namespace {

unsigned uleb128_size(unsigned i) {
  unsigned size = 1;
  while (i >= 0x80) {
    i >>= 7;
    ++size;
  }
  return size;
}

uint8_t* write_uleb128(uint8_t* p, unsigned val) {
  do {
    uint8_t c = val & 0x7f;
    val >>= 7;
    if (val) c |= 0x80;
    *p++ = c;
  } while (val);
  return p;
}

bool is_default_attr(const object_attribute* attr) {
  if ((attr->type & 1) && attr->i != 0) return false;
  if ((attr->type & 2) && attr->s && *attr->s) return false;
  return true;
}

unsigned obj_attr_size(int tag, const object_attribute* attr) {
  if (is_default_attr(attr)) return 0;
  unsigned size = uleb128_size(static_cast<unsigned>(tag));
  if (attr->type & 1) size += uleb128_size(attr->i);
  if (attr->type & 2) size += static_cast<unsigned>(std::strlen(attr->s)) + 1;
  return size;
}

const char* vendor_obj_attr_name(zel* file, int vendor) {
  return vendor == OBJ_ATTR_PROC ? get_elf_backend_data(file)->obj_attrs_vendor : "rez";
}

unsigned vendor_obj_attr_size(zel* file, int vendor) {
  const char* name = vendor_obj_attr_name(file, vendor);
  if (!name) return 0;
  elf_object_data* t = elf_tdata(file);
  unsigned size = 0;
  for (int i = 4; i < NUM_KNOWN_OBJ_ATTRIBUTES; ++i)
    size += obj_attr_size(i, &t->known_obj_attributes[vendor][i]);
  for (object_attribute_node* n = t->other_obj_attributes[vendor]; n; n = n->next)
    size += obj_attr_size(n->tag, &n->attr);
  // The "rez" subsection is written only when it has something to say.
  if (size == 0 && vendor == OBJ_ATTR_REZ) return 0;
  return size + 10 + static_cast<unsigned>(std::strlen(name));
}

uint8_t* write_obj_attribute(uint8_t* p, int tag, const object_attribute* attr) {
  if (is_default_attr(attr)) return p;
  p = write_uleb128(p, static_cast<unsigned>(tag));
  if (attr->type & 1) p = write_uleb128(p, attr->i);
  if (attr->type & 2) {
    size_t len = std::strlen(attr->s) + 1;
    std::memcpy(p, attr->s, len);
    p += len;
  }
  return p;
}

uint8_t* vendor_set_obj_attr_contents(zel* file, uint8_t* p, unsigned size, int vendor) {
  const char* name = vendor_obj_attr_name(file, vendor);
  size_t namelen = std::strlen(name);
  elf_object_data* t = elf_tdata(file);
  H_PUT_32(file, size, p);
  p += 4;
  std::memcpy(p, name, namelen + 1);
  p += namelen + 1;
  *p++ = Tag_File;
  H_PUT_32(file, size - 4 - static_cast<unsigned>(namelen) - 1, p);
  p += 4;
  for (int i = 4; i < NUM_KNOWN_OBJ_ATTRIBUTES; ++i)
    p = write_obj_attribute(p, i, &t->known_obj_attributes[vendor][i]);
  for (object_attribute_node* n = t->other_obj_attributes[vendor]; n; n = n->next)
    p = write_obj_attribute(p, n->tag, &n->attr);
  return p;
}

}  // namespace

unsigned zel_elf_obj_attr_size(zel* file) {
  unsigned size = vendor_obj_attr_size(file, OBJ_ATTR_PROC) + vendor_obj_attr_size(file, OBJ_ATTR_REZ);
  return size ? size + 1 : 0;
}

void zel_elf_set_obj_attr_contents(zel* file, unsigned char* contents, unsigned size) {
  uint8_t* p = contents;
  *p++ = 'A';
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor) {
    unsigned vsize = vendor_obj_attr_size(file, vendor);
    if (vsize) p = vendor_set_obj_attr_contents(file, p, vsize, vendor);
  }
  if (static_cast<unsigned>(p - contents) != size) zel_abort();
}

void _zel_elf_copy_obj_attributes(zel* input, zel* output) {
  elf_object_data* it = elf_tdata(input);
  elf_object_data* ot = elf_tdata(output);
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor) {
    for (int i = 4; i < NUM_KNOWN_OBJ_ATTRIBUTES; ++i) {
      const object_attribute& in = it->known_obj_attributes[vendor][i];
      object_attribute& out = ot->known_obj_attributes[vendor][i];
      out.type = in.type;
      out.i = in.i;
      if (in.s && *in.s) out.s = _zel_elf_attr_strdup(output, in.s);
    }
    for (object_attribute_node* n = it->other_obj_attributes[vendor]; n; n = n->next) {
      switch (n->attr.type) {
        case 1: zel_elf_add_obj_attr_int(output, vendor, n->tag, n->attr.i); break;
        case 2: zel_elf_add_obj_attr_string(output, vendor, n->tag, n->attr.s); break;
        case 3: zel_elf_add_obj_attr_compat(output, vendor, n->attr.i, n->attr.s); break;
        default: zel_abort();
      }
    }
  }
}

bool _zel_elf_merge_object_attributes(zel* input, zel* output) {
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor) {
    object_attribute_node* in = elf_tdata(input)->other_obj_attributes[vendor];
    object_attribute_node* out = elf_tdata(output)->other_obj_attributes[vendor];
    while (in && in->tag == Tag_compatibility) {
      if (in->attr.i == 0) {
        in = in->next;
        continue;
      }
      if (in->attr.i == 1 && std::strcmp(in->attr.s, "rez") != 0) {
        _zel_error_handler("ERROR: %B: Must be processed by '%s' toolchain", input, in->attr.s);
        return false;
      }
      if (!out || out->tag != Tag_compatibility || std::strcmp(in->attr.s, out->attr.s) != 0) {
        zel_elf_add_obj_attr_compat(output, OBJ_ATTR_PROC, in->attr.i, in->attr.s);
        in = in->next;
        continue;
      }
      const char* name = in->attr.s;
      while (in && in->tag == Tag_compatibility && std::strcmp(in->attr.s, name) == 0) {
        if (!out || out->tag != Tag_compatibility || out->attr.i != in->attr.i ||
            std::strcmp(out->attr.s, in->attr.s) != 0) {
          _zel_error_handler("ERROR: %B: Incompatible object tag '%s':%d", input, in->attr.s,
                             static_cast<int>(in->attr.i));
          return false;
        }
        in = in->next;
        out = out->next;
      }
      if (out && out->tag == Tag_compatibility && std::strcmp(out->attr.s, name) == 0) {
        _zel_error_handler("ERROR: %B: Incompatible object tag '%s':%d", input, out->attr.s,
                           static_cast<int>(out->attr.i));
        return false;
      }
    }
  }
  return true;
}
