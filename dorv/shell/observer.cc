// Observers of the seven subjects, and the event-hook vectors.
#include "dorv/shell/observer.h"

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Debugger events are passed on here in two separate ways. For observers, attaching pushes a node
// on a subject's list, and notifying packs the arguments into a struct, walks the list and lets a
// typed stub unpack them for the callback. For event hooks, the breakpoint, tracepoint and
// architecture functions call through current_event_hooks, which starts out pointing at an empty
// vector. When the queueing vector is installed instead, events collect in pending_events until
// dorv_events_deliver replays them, oldest first, on a vector its caller supplies.
int observer_debug;

namespace {

// The type-erased form of a callback: data carries the observer's own function pointer and args
// the packed argument struct, so one list implementation serves subjects with different
// signatures.
typedef void(observer_notification_ftype)(const void* data, const void* args);

}  // namespace

// The handle that attaching returns. Detaching finds it by address, so a caller that may want to
// detach has to keep it.
struct observer {
  observer_notification_ftype* notify;
  void* data;
};

namespace {

struct observer_list {
  observer_list* next;
  observer* observer;
};

// Pushing at the head gives the newest-first order: attaching A, B and C leaves C, B, A. An
// observer attached while a notification runs lands ahead of the walk and is first called at the
// next one. Duplicates are not looked for, so a function attached twice is called twice.
observer* generic_attach(observer_list** subject, observer_notification_ftype* notify, void* data) {
  observer* obs = static_cast<observer*>(xmalloc(sizeof(observer)));
  obs->notify = notify;
  obs->data = data;
  observer_list* node = static_cast<observer_list*>(xmalloc(sizeof(observer_list)));
  node->observer = obs;
  node->next = *subject;
  *subject = node;
  return obs;
}

// link points at the pointer that leads to the current node, be it the subject's head or a next
// field, so removing the first node needs no special case. The handle is freed along with its node
// and must not be used afterwards.
void generic_detach(observer_list** subject, observer* obs) {
  for (observer_list** link = subject; *link != nullptr; link = &(*link)->next) {
    if ((*link)->observer == obs) {
      observer_list* node = *link;
      *link = node->next;
      xfree(node->observer);
      xfree(node);
      return;
    }
  }
  // Reached when the handle is not on this subject's list, for example because it was attached to
  // another subject; nothing is freed then.
  warning(_("Failed to detach observer"));
}

void generic_notify(observer_list* subject, const void* args) {
  for (observer_list* node = subject; node != nullptr;) {
    // The next node is taken first: an observer may detach itself.
    observer_list* next = node->next;
    node->observer->notify(node->observer->data, args);
    node = next;
  }
}

void show_observer_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Observer debugging is %s.\n"), value);
}

}  // namespace

// Generates one subject: its list head, argument struct, stub, and attach, detach and notify
// functions. The callback travels as a void pointer, and the stub casts it back to its exact type
// before calling it with the parenthesised list given as call. The packed struct is a local of the
// notify function, which suffices because the walk ends before that function returns.
#define DORV_OBSERVER_DEF(name, params, packed_type, pack, call)                             \
  namespace {                                                                                \
  observer_list* name##_subject;                                                             \
  struct name##_args packed_type;                                                            \
  void observer_##name##_notification_stub(const void* data, const void* args_data) {       \
    observer_##name##_ftype* notify = (observer_##name##_ftype*)data;                        \
    const name##_args* args = static_cast<const name##_args*>(args_data);                    \
    (void)args;                                                                              \
    notify call;                                                                             \
  }                                                                                          \
  }                                                                                          \
  observer* observer_attach_##name(observer_##name##_ftype* f) {                             \
    return generic_attach(&name##_subject, observer_##name##_notification_stub,             \
                          reinterpret_cast<void*>(f));                                       \
  }                                                                                          \
  void observer_detach_##name(observer* obs) { generic_detach(&name##_subject, obs); }       \
  void observer_notify_##name params {                                                       \
    name##_args args = pack;                                                                 \
    if (observer_debug) fprintf_unfiltered(dorv_stdlog, "observer_notify_" #name "() called\n"); \
    generic_notify(name##_subject, &args);                                                   \
  }

// Commas inside braces split macro arguments, while those inside parentheses do not. That is why
// inferior_created, with two fields, wraps its initialiser in parentheses and names the struct
// type, while the one-field subjects pass a bare braced value.
DORV_OBSERVER_DEF(normal_stop, (bpstats * bs), { bpstats* bs; }, {bs}, (args->bs))
DORV_OBSERVER_DEF(target_changed, (target_ops * target), { target_ops* target; }, {target},
                  (args->target))
DORV_OBSERVER_DEF(executable_changed, (void* unused), { void* unused; }, {unused}, (args->unused))
DORV_OBSERVER_DEF(inferior_created, (target_ops * objfile, int from_tty),
                  { target_ops* objfile; int from_tty; }, (inferior_created_args{objfile, from_tty}),
                  (args->objfile, args->from_tty))
DORV_OBSERVER_DEF(solib_loaded, (so_list * solib), { so_list* solib; }, {solib}, (args->solib))
DORV_OBSERVER_DEF(solib_unloaded, (so_list * solib), { so_list* solib; }, {solib}, (args->solib))
DORV_OBSERVER_DEF(new_objfile, (objfile * objfile), { struct objfile* objfile; }, {objfile},
                  (args->objfile))
#undef DORV_OBSERVER_DEF

void _initialize_observer() {
  // The notify functions read observer_debug at each call, so a changed setting takes effect from
  // the next notification.
  add_setshow_zinteger_cmd("observer", class_maintenance, &observer_debug, _("Set observer debugging."),
                           _("Show observer debugging."),
                           _("When non-zero, observer debugging is enabled."), nullptr,
                           show_observer_debug, &setdebuglist, &showdebuglist);
}

// Event hooks.

int dorv_events_debug;

namespace {

enum event_kind {
  breakpoint_create_kind,
  breakpoint_delete_kind,
  breakpoint_modify_kind,
  tracepoint_create_kind,
  tracepoint_delete_kind,
  tracepoint_modify_kind,
  architecture_changed_kind,
};

struct event {
  event_kind type;
  int number;
  event* next;
};

// Newly queued events wait here, oldest first, apart from the batch being replayed in
// delivering_events. A callback that queues an event during delivery therefore does not lengthen
// the current batch.
event* pending_events;
event* delivering_events;

// Walking to the last link keeps arrival order and also covers the empty list, where tail still
// points at pending_events itself.
void append(event* e) {
  e->next = nullptr;
  event** tail = &pending_events;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
}

void queue_event(event_kind kind, int number) {
  event* e = static_cast<event*>(xmalloc(sizeof(event)));
  e->type = kind;
  e->number = number;
  append(e);
}

void queue_breakpoint_create(int b) { queue_event(breakpoint_create_kind, b); }
void queue_breakpoint_delete(int b) { queue_event(breakpoint_delete_kind, b); }
void queue_breakpoint_modify(int b) { queue_event(breakpoint_modify_kind, b); }
void queue_tracepoint_create(int n) { queue_event(tracepoint_create_kind, n); }
void queue_tracepoint_delete(int n) { queue_event(tracepoint_delete_kind, n); }
void queue_tracepoint_modify(int n) { queue_event(tracepoint_modify_kind, n); }
// This event carries no number; the 0 is a filler that delivery does not pass on.
void queue_architecture_changed() { queue_event(architecture_changed_kind, 0); }

void show_dorv_events_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Event debugging is %s.\n"), value);
}

// The event functions call this before testing their hook, so an event is logged even when no
// listener takes it.
void log_event(const char* name) {
  if (dorv_events_debug) fprintf_unfiltered(dorv_stdlog, "%s\n", name);
}

}  // namespace

dorv_events null_event_hooks = {};
// The initialisers are positional and six of the seven members share one signature, so a swapped
// pair would compile and misroute events. Keep this order equal to that of the struct.
dorv_events queue_event_hooks = {queue_breakpoint_create, queue_breakpoint_delete,
                                 queue_breakpoint_modify, queue_tracepoint_create,
                                 queue_tracepoint_delete, queue_tracepoint_modify,
                                 queue_architecture_changed};
dorv_events* current_event_hooks = &null_event_hooks;

void breakpoint_create_event(int b) {
  log_event("breakpoint_create_event");
  if (current_event_hooks->breakpoint_create != nullptr) current_event_hooks->breakpoint_create(b);
}
void breakpoint_delete_event(int b) {
  log_event("breakpoint_delete_event");
  if (current_event_hooks->breakpoint_delete != nullptr) current_event_hooks->breakpoint_delete(b);
}
void breakpoint_modify_event(int b) {
  log_event("breakpoint_modify_event");
  if (current_event_hooks->breakpoint_modify != nullptr) current_event_hooks->breakpoint_modify(b);
}
void tracepoint_create_event(int n) {
  log_event("tracepoint_create_event");
  if (current_event_hooks->tracepoint_create != nullptr) current_event_hooks->tracepoint_create(n);
}
void tracepoint_delete_event(int n) {
  log_event("tracepoint_delete_event");
  if (current_event_hooks->tracepoint_delete != nullptr) current_event_hooks->tracepoint_delete(n);
}
void tracepoint_modify_event(int n) {
  log_event("tracepoint_modify_event");
  if (current_event_hooks->tracepoint_modify != nullptr) current_event_hooks->tracepoint_modify(n);
}
void architecture_changed_event() {
  log_event("architecture_changed_event");
  if (current_event_hooks->architecture_changed != nullptr) current_event_hooks->architecture_changed();
}

// A null vector selects queueing, not silence; silence is what clear_dorv_event_hooks installs.
// Passing the returned pointer back in later restores the previous listener.
dorv_events* deprecated_set_dorv_event_hooks(dorv_events* vector) {
  dorv_events* old = current_event_hooks;
  current_event_hooks = vector != nullptr ? vector : &queue_event_hooks;
  return old;
}

void clear_dorv_event_hooks() { deprecated_set_dorv_event_hooks(&null_event_hooks); }

// Takes over the whole pending list as one batch and replays it on vector. With A and B pending, a
// C queued by A's callback waits for the next call, while B still follows A.
void dorv_events_deliver(dorv_events* vector) {
  // Events left over from a delivery that an error interrupted are dropped.
  while (delivering_events != nullptr) {
    event* e = delivering_events;
    delivering_events = e->next;
    xfree(e);
  }
  delivering_events = pending_events;
  pending_events = nullptr;
  while (delivering_events != nullptr) {
    // The event stays at the head of the list during its callback and is unlinked and freed only
    // afterwards. If the callback leaves through an error, the event is still reachable, and the
    // next delivery frees it with the rest of its batch.
    event* e = delivering_events;
    switch (e->type) {
      case breakpoint_create_kind: if (vector->breakpoint_create) vector->breakpoint_create(e->number); break;
      case breakpoint_delete_kind: if (vector->breakpoint_delete) vector->breakpoint_delete(e->number); break;
      case breakpoint_modify_kind: if (vector->breakpoint_modify) vector->breakpoint_modify(e->number); break;
      case tracepoint_create_kind: if (vector->tracepoint_create) vector->tracepoint_create(e->number); break;
      case tracepoint_delete_kind: if (vector->tracepoint_delete) vector->tracepoint_delete(e->number); break;
      case tracepoint_modify_kind: if (vector->tracepoint_modify) vector->tracepoint_modify(e->number); break;
      case architecture_changed_kind: if (vector->architecture_changed) vector->architecture_changed(); break;
    }
    delivering_events = e->next;
    xfree(e);
  }
}

void _initialize_dorv_events() {
  add_setshow_zinteger_cmd("event", class_maintenance, &dorv_events_debug, _("Set event debugging."),
                           _("Show event debugging."),
                           _("When non-zero, event/notify debugging is enabled."), nullptr,
                           show_dorv_events_debug, &setdebuglist, &showdebuglist);
}
