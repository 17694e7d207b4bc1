// The built-in and per-architecture user-register lists and the lookups by name and number.
#include "dorv/arch/user_regs.h"

#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/text/utils.h"

namespace {

// One entry of a list. The name and baton pointers are kept as given, so what they point to must
// live as long as the list.
struct user_reg {
  const char* name;
  user_reg_read_ftype* read;
  const void* baton;
  user_reg* next;
};

// last points to the link that the next entry goes into: first while the list is empty, afterwards
// the next field of the last entry. Appending thus needs no special case.
struct user_regs_list {
  user_reg* first;
  user_reg** last;
};

// Points into itself, so copying the structure whole would leave last aimed at the original;
// user_regs_init sets it anew for that reason.
user_regs_list builtin_user_regs = {nullptr, &builtin_user_regs.first};
dorvarch_data_key* user_regs_data = nullptr;

// Links in an entry allocated by the caller, as built-in ones come from the heap and those of a
// vector from its obstack. Order is kept, since the position is the register's number.
void append_user_reg(user_regs_list* regs, const char* name, user_reg_read_ftype* read, const void* baton,
                     user_reg* reg) {
  *reg = {name, read, baton, nullptr};
  *regs->last = reg;
  regs->last = &reg->next;
}

// Gives a vector its own copy of each built-in entry. Shared entries would not do: appending to
// one vector's list would change the built-in list and so the others. Built-ins added after the
// copy are not seen by this vector.
void* user_regs_init(dorvarch* dorvarch) {
  auto* regs = static_cast<user_regs_list*>(dorvarch_obstack_zalloc(dorvarch, sizeof(user_regs_list)));
  regs->last = &regs->first;
  for (user_reg* reg = builtin_user_regs.first; reg != nullptr; reg = reg->next)
    append_user_reg(regs, reg->name, reg->read, reg->baton,
                    static_cast<user_reg*>(dorvarch_obstack_zalloc(dorvarch, sizeof(user_reg))));
  return regs;
}

// Null while the vector is still being built, unless user_reg_add has already stored a list.
user_regs_list* regs_of(dorvarch* dorvarch) {
  return static_cast<user_regs_list*>(dorvarch_data(dorvarch, user_regs_data));
}

// Counts from 0 for the first entry; a number past the end gives null.
user_reg* usernum_to_user_reg(dorvarch* dorvarch, int usernum) {
  user_reg* reg = regs_of(dorvarch)->first;
  for (; reg != nullptr && usernum > 0; reg = reg->next) usernum--;
  return reg;
}

}  // namespace

void user_reg_add_builtin(const char* name, user_reg_read_ftype* read, const void* baton) {
  append_user_reg(&builtin_user_regs, name, read, baton, static_cast<user_reg*>(xmalloc(sizeof(user_reg))));
}

void user_reg_add(dorvarch* dorvarch, const char* name, user_reg_read_ftype* read, const void* baton) {
  user_regs_list* regs = regs_of(dorvarch);
  if (regs == nullptr) {
    // The vector is being built: it starts from a copy of the built-in list.
    regs = static_cast<user_regs_list*>(user_regs_init(dorvarch));
    // Storing the list here fills the slot, so later requests find it with the added register
    // instead of making a new copy.
    deprecated_set_dorvarch_data(dorvarch, user_regs_data, regs);
  }
  append_user_reg(regs, name, read, baton, static_cast<user_reg*>(dorvarch_obstack_zalloc(dorvarch, sizeof(user_reg))));
}

// Returns the raw or pseudo register of that name, else maxregs plus the position in the user
// list, else -1. With a length given, the name need not end there: "pcx" with 2 looks up "pc".
int user_reg_map_name_to_regnum(dorvarch* dorvarch, const char* name, int len) {
  if (len < 0) len = static_cast<int>(strlen(name));
  int maxregs = dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch);
  for (int i = 0; i < maxregs; i++) {
    const char* regname = dorvarch_register_name(dorvarch, i);
    // The lengths are compared first, since strncmp alone would also accept a longer register name
    // that starts with the same letters.
    if (regname != nullptr && static_cast<int>(strlen(regname)) == len && strncmp(regname, name, len) == 0) return i;
  }
  int nr = 0;
  for (user_reg* reg = regs_of(dorvarch)->first; reg != nullptr; reg = reg->next, nr++)
    if (static_cast<int>(strlen(reg->name)) == len && strncmp(reg->name, name, len) == 0) return maxregs + nr;
  return -1;
}

// The reverse of the lookup by name, with the same numbering; null for a negative number or one
// past the user registers.
const char* user_reg_map_regnum_to_name(dorvarch* dorvarch, int regnum) {
  int maxregs = dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch);
  if (regnum < 0) return nullptr;
  if (regnum < maxregs) return dorvarch_register_name(dorvarch, regnum);
  user_reg* reg = usernum_to_user_reg(dorvarch, regnum - maxregs);
  return reg == nullptr ? nullptr : reg->name;
}

// The number must be that of a user register, maxregs or more. It must also come from the same
// architecture as the frame, because maxregs differs between vectors. The value is computed by the
// entry's read function at each call.
value* value_of_user_reg(int regnum, frame_info* frame) {
  dorvarch* dorvarch = frame != nullptr ? get_frame_arch(frame) : current_dorvarch;
  int maxregs = dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch);
  user_reg* reg = usernum_to_user_reg(dorvarch, regnum - maxregs);
  dorv_assert(reg != NULL);
  return reg->read(frame, reg->baton);
}

// Only registers the key. The copy itself is made when a finished vector is first asked for its
// list, by which time the built-in registers have been added.
void _initialize_user_regs() { user_regs_data = dorvarch_data_register_post_init(user_regs_init); }
