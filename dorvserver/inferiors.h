// What the stub debugs: generic singly linked lists with head and tail, the threads (one
// per LWP), the libraries, and the choice of the current thread.
#pragma once

#include <cstdint>

struct inferior_list_entry {
  unsigned long id;  // thread or LWP id; -1 for libraries
  inferior_list_entry* next;
};

struct inferior_list {
  inferior_list_entry* head;
  inferior_list_entry* tail;
};

struct register_cache;

struct server_thread {
  inferior_list_entry entry;
  void* target_data;  // the back end's per-LWP record
  register_cache* regcache_data;
  unsigned int dorv_id;
};

struct dll_info {
  inferior_list_entry entry;
  char* name;
  uint64_t base_addr;
};

extern inferior_list all_threads;
extern inferior_list all_processes;
extern inferior_list all_dlls;
extern inferior_list stopped_pids;
extern server_thread* current_inferior;
extern int dlls_changed;

// Thread selection of the packet loop: 0 or -1 mean any thread.
extern unsigned long general_thread;
extern unsigned long cont_thread;
extern unsigned long step_thread;
extern unsigned long thread_from_wait;
extern unsigned long old_thread_from_wait;

void add_inferior_to_list(inferior_list* list, inferior_list_entry* entry);
void for_each_inferior(inferior_list* list, void (*action)(inferior_list_entry*));
inferior_list_entry* find_inferior(inferior_list* list,
                                   int (*predicate)(inferior_list_entry*, void*), void* data);
inferior_list_entry* find_inferior_id(inferior_list* list, unsigned long id);
void remove_inferior(inferior_list* list, inferior_list_entry* entry);
void add_pid_to_list(inferior_list* list, unsigned long pid);
int pull_pid_from_list(inferior_list* list, unsigned long pid);

void add_thread(unsigned long thread_id, void* target_data, unsigned int dorv_id);
void remove_thread(server_thread* thread);
unsigned int thread_id_to_dorv_id(unsigned long thread_id);
unsigned int thread_to_dorv_id(server_thread* thread);
server_thread* dorv_id_to_thread(unsigned int dorv_id);
unsigned long dorv_id_to_thread_id(unsigned int dorv_id);
void* inferior_target_data(server_thread* thread);
void set_inferior_target_data(server_thread* thread, void* data);
void* inferior_regcache_data(server_thread* thread);
void set_inferior_regcache_data(server_thread* thread, void* data);
void clear_inferiors();
void loaded_dll(const char* name, uint64_t base_addr);
void unloaded_dll(const char* name, uint64_t base_addr);
bool target_running();
// Whether a thread selection names one thread (0 and -1 mean any).
inline bool names_one_thread(unsigned long id) {
  return id != 0 && id != static_cast<unsigned long>(-1);
}
// 1: the general thread (registers, memory); 0: the thread to resume.
void set_desired_inferior(int use_general);

inline server_thread* first_thread() {
  return reinterpret_cast<server_thread*>(all_threads.head);
}
inline server_thread* next_thread(server_thread* t) {
  return reinterpret_cast<server_thread*>(t->entry.next);
}
