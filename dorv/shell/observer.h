// Observers: callbacks attached to a subject are called, newest first, when the subject is
// notified. Event hooks: the older single-listener vector of seven callbacks.
#pragma once

// Subjects are declared by macro as a typed attach, detach and notify trio, where attaching yields
// the opaque handle that detaching takes. The event functions instead forward to whichever
// dorv_events vector is current, either at once or, with the queueing vector, later through
// dorv_events_deliver.
struct observer;
struct bpstats;
struct target_ops;
struct so_list;
struct objfile;

typedef void(observer_normal_stop_ftype)(bpstats* bs);
typedef void(observer_target_changed_ftype)(target_ops* target);
typedef void(observer_executable_changed_ftype)(void* unused);
typedef void(observer_inferior_created_ftype)(target_ops* objfile, int from_tty);
typedef void(observer_solib_loaded_ftype)(so_list* solib);
typedef void(observer_solib_unloaded_ftype)(so_list* solib);
typedef void(observer_new_objfile_ftype)(objfile* objfile);

// The name is pasted into the callback's typedef, so that typedef must come before the subject's
// line here. A new subject also needs a matching definition in observer.cc.
#define DORV_OBSERVER_DECL(name, params)                                                    \
  observer* observer_attach_##name(observer_##name##_ftype* f);                             \
  void observer_detach_##name(observer* obs);                                               \
  void observer_notify_##name params;
DORV_OBSERVER_DECL(normal_stop, (bpstats * bs))
DORV_OBSERVER_DECL(target_changed, (target_ops * target))
DORV_OBSERVER_DECL(executable_changed, (void* unused))
DORV_OBSERVER_DECL(inferior_created, (target_ops * objfile, int from_tty))
DORV_OBSERVER_DECL(solib_loaded, (so_list * solib))
DORV_OBSERVER_DECL(solib_unloaded, (so_list * solib))
DORV_OBSERVER_DECL(new_objfile, (objfile * objfile))
#undef DORV_OBSERVER_DECL

extern int observer_debug;

// A null member means the listener ignores that event; both direct calls and delivery test for it.
struct dorv_events {
  void (*breakpoint_create)(int bpnum);
  void (*breakpoint_delete)(int bpnum);
  void (*breakpoint_modify)(int bpnum);
  void (*tracepoint_create)(int number);
  void (*tracepoint_delete)(int number);
  void (*tracepoint_modify)(int number);
  void (*architecture_changed)();
};

extern dorv_events null_event_hooks;
extern dorv_events queue_event_hooks;
extern dorv_events* current_event_hooks;
extern int dorv_events_debug;

void breakpoint_create_event(int b);
void breakpoint_delete_event(int b);
void breakpoint_modify_event(int b);
void tracepoint_create_event(int number);
void tracepoint_delete_event(int number);
void tracepoint_modify_event(int number);
void architecture_changed_event();
// Returns the vector that was current before; null installs the queueing vector.
dorv_events* deprecated_set_dorv_event_hooks(dorv_events* vector);
void clear_dorv_event_hooks();
// The vector is dereferenced for each queued event, so it must not be null unless the queue is
// empty.
void dorv_events_deliver(dorv_events* vector);
