// Per-objfile data slots: other modules register a key and keep one pointer per objfile.
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"

namespace {

// Hands out numbered keys and keeps one pointer per key in each objfile's slot array. The count of
// registered keys only grows, and objfile_alloc_data sizes the array from it, so a key works only
// on objfiles allocated after it was registered. Clearing or freeing the array drops the pointers
// without freeing what they point to.
struct objfile_data_registration {
  struct objfile_data* data;
  objfile_data_registration* next;
};

struct {
  objfile_data_registration* registrations;
  unsigned num_registered;
} objfile_data_registry;

}  // namespace

const struct objfile_data* register_objfile_data() {
  auto* reg = static_cast<objfile_data_registration*>(xmalloc(sizeof(objfile_data_registration)));
  reg->data = static_cast<struct objfile_data*>(xmalloc(sizeof(struct objfile_data)));
  reg->data->index = objfile_data_registry.num_registered++;
  reg->next = nullptr;
  objfile_data_registration** link = &objfile_data_registry.registrations;
  while (*link != nullptr) link = &(*link)->next;
  *link = reg;
  return reg->data;
}

void objfile_alloc_data(objfile* objfile) {
  dorv_assert(objfile->data == NULL);
  objfile->num_data = objfile_data_registry.num_registered;
  // One slot is allocated even with no keys, because the asserts take a non-null pointer as the
  // sign of an allocated array.
  objfile->data = static_cast<void**>(xcalloc(objfile->num_data == 0 ? 1 : objfile->num_data, sizeof(void*)));
}

void objfile_free_data(objfile* objfile) {
  dorv_assert(objfile->data != NULL);
  xfree(objfile->data);
  objfile->data = nullptr;
}

void clear_objfile_data(objfile* objfile) {
  dorv_assert(objfile->data != NULL);
  for (unsigned i = 0; i < objfile->num_data; i++) objfile->data[i] = nullptr;
}

void set_objfile_data(objfile* objfile, const struct objfile_data* data, void* value) {
  // With three keys at allocation, indices 0 to 2 pass and a later key's 3 stops here.
  dorv_assert(data->index < objfile->num_data);
  objfile->data[data->index] = value;
}

void* objfile_data(objfile* objfile, const struct objfile_data* data) {
  dorv_assert(data->index < objfile->num_data);
  return objfile->data[data->index];
}
