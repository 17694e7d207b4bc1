/*
 * Keeps the lists of threads, libraries and stopped LWP ids, and the pointer to the current thread
 * that other code works through. Records embed their list entry as the first member, so a found
 * entry is cast straight back to its thread or library. Adding appends at the tail, and lookups
 * walk from the head, so the oldest match wins. Unlinking never frees; the typed removal functions
 * unlink first and free afterwards.
 */
#include "dorvserver/inferiors.h"

#include <cstdlib>
#include <cstring>

#include "dorvserver/regcache.h"

inferior_list all_threads;
inferior_list all_processes;
inferior_list all_dlls;
// LWPs that reported a stop before their parent's clone event; the clone handler pulls the id out
// and then skips its own wait.
inferior_list stopped_pids;
server_thread* current_inferior;
int dlls_changed;

unsigned long general_thread;
unsigned long cont_thread;
unsigned long step_thread;
unsigned long thread_from_wait;
unsigned long old_thread_from_wait;

void add_inferior_to_list(inferior_list* list, inferior_list_entry* entry) {
  entry->next = nullptr;
  if (list->tail != nullptr)
    list->tail->next = entry;
  else
    list->head = entry;
  list->tail = entry;
}

void for_each_inferior(inferior_list* list, void (*action)(inferior_list_entry*)) {
  for (inferior_list_entry* cur = list->head; cur != nullptr;) {
    // Read before the call, so the action may unlink and free its own entry, though not the
    // following one.
    inferior_list_entry* next = cur->next;
    action(cur);
    cur = next;
  }
}

inferior_list_entry* find_inferior(inferior_list* list,
                                   int (*predicate)(inferior_list_entry*, void*), void* data) {
  for (inferior_list_entry* cur = list->head; cur != nullptr; cur = cur->next)
    if (predicate(cur, data)) return cur;
  return nullptr;
}

inferior_list_entry* find_inferior_id(inferior_list* list, unsigned long id) {
  for (inferior_list_entry* cur = list->head; cur != nullptr; cur = cur->next)
    if (cur->id == id) return cur;
  return nullptr;
}

void remove_inferior(inferior_list* list, inferior_list_entry* entry) {
  inferior_list_entry* prev = nullptr;
  for (inferior_list_entry* cur = list->head; cur != nullptr; prev = cur, cur = cur->next) {
    if (cur != entry) continue;
    if (prev != nullptr)
      prev->next = cur->next;
    else
      list->head = cur->next;
    // Removing the last entry moves the tail back; with a single entry prev is null, so head and
    // tail both become null and the next append starts afresh.
    if (list->tail == cur) list->tail = prev;
    return;
  }
}

void add_pid_to_list(inferior_list* list, unsigned long pid) {
  auto* entry = static_cast<inferior_list_entry*>(std::calloc(1, sizeof(inferior_list_entry)));
  entry->id = pid;
  add_inferior_to_list(list, entry);
}

// Answers 1 when the id was listed and uses up one entry, so an id added twice can be pulled
// twice. The entry is freed as a bare list entry, which suits lists filled by add_pid_to_list.
int pull_pid_from_list(inferior_list* list, unsigned long pid) {
  inferior_list_entry* entry = find_inferior_id(list, pid);
  if (entry == nullptr) return 0;
  remove_inferior(list, entry);
  std::free(entry);
  return 1;
}

void add_thread(unsigned long thread_id, void* target_data, unsigned int dorv_id) {
  auto* thread = static_cast<server_thread*>(std::calloc(1, sizeof(server_thread)));
  thread->entry.id = thread_id;
  thread->target_data = target_data;
  thread->dorv_id = dorv_id;
  add_inferior_to_list(&all_threads, &thread->entry);
  // Only the first thread becomes current by itself; later ones leave the choice alone.
  if (current_inferior == nullptr) current_inferior = thread;
  thread->regcache_data = new_register_cache();
}

void remove_thread(server_thread* thread) {
  remove_inferior(&all_threads, &thread->entry);
  free_register_cache(thread->regcache_data);
  // Runs after the unlinking, so the replacement cannot be the thread about to be freed; it is
  // null when none is left.
  if (current_inferior == thread) current_inferior = first_thread();
  std::free(thread);
}

// Answers 0 for an unknown thread.
unsigned int thread_id_to_dorv_id(unsigned long thread_id) {
  auto* t = reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, thread_id));
  return t != nullptr ? t->dorv_id : 0;
}

unsigned int thread_to_dorv_id(server_thread* thread) { return thread->dorv_id; }

server_thread* dorv_id_to_thread(unsigned int dorv_id) {
  for (server_thread* t = first_thread(); t != nullptr; t = next_thread(t))
    if (t->dorv_id == dorv_id) return t;
  return nullptr;
}

unsigned long dorv_id_to_thread_id(unsigned int dorv_id) {
  server_thread* t = dorv_id_to_thread(dorv_id);
  return t != nullptr ? t->entry.id : 0;
}

void* inferior_target_data(server_thread* thread) { return thread->target_data; }
void set_inferior_target_data(server_thread* thread, void* data) { thread->target_data = data; }
void* inferior_regcache_data(server_thread* thread) { return thread->regcache_data; }
void set_inferior_regcache_data(server_thread* thread, void* data) {
  thread->regcache_data = static_cast<register_cache*>(data);
}

// Entries are freed without unlinking, so both lists are reset as a whole afterwards. The
// target_data records are not freed here and stay with the back end.
void clear_inferiors() {
  for (inferior_list_entry* cur = all_threads.head; cur != nullptr;) {
    inferior_list_entry* next = cur->next;
    auto* t = reinterpret_cast<server_thread*>(cur);
    free_register_cache(t->regcache_data);
    std::free(t);
    cur = next;
  }
  all_threads = {};
  for (inferior_list_entry* cur = all_dlls.head; cur != nullptr;) {
    inferior_list_entry* next = cur->next;
    auto* d = reinterpret_cast<dll_info*>(cur);
    std::free(d->name);
    std::free(d);
    cur = next;
  }
  all_dlls = {};
  current_inferior = nullptr;
}

void loaded_dll(const char* name, uint64_t base_addr) {
  auto* d = static_cast<dll_info*>(std::calloc(1, sizeof(dll_info)));
  d->entry.id = static_cast<unsigned long>(-1);
  // The entry owns this copy of the name, freed on unload or when everything is cleared.
  d->name = strdup(name);
  d->base_addr = base_addr;
  add_inferior_to_list(&all_dlls, &d->entry);
  dlls_changed = 1;
}

void unloaded_dll(const char* name, uint64_t base_addr) {
  for (inferior_list_entry* cur = all_dlls.head; cur != nullptr; cur = cur->next) {
    auto* d = reinterpret_cast<dll_info*>(cur);
    // A base of all ones means the address is not known, and only then does the name decide.
    bool match = base_addr != ~uint64_t{0} ? d->base_addr == base_addr
                                           : std::strcmp(d->name, name) == 0;
    if (!match) continue;
    remove_inferior(&all_dlls, cur);
    std::free(d->name);
    std::free(d);
    dlls_changed = 1;
    // Only the first match goes; walking on would read the freed entry.
    return;
  }
}

bool target_running() { return all_threads.head != nullptr; }

void set_desired_inferior(int use_general) {
  unsigned long id;
  if (use_general == 1)
    id = general_thread;
  else if (names_one_thread(step_thread) && !names_one_thread(cont_thread))
    id = step_thread;
  else
    id = cont_thread;
  // With cont_thread 0 and step_thread 7, thread 7 is looked up; with both 0, nothing matches and
  // the first thread is taken. On an empty list the current thread becomes null.
  auto* found = reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, id));
  current_inferior = found != nullptr ? found : first_thread();
}
