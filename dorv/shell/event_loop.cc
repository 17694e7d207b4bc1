// The event loop. Every descriptor is watched with poll, whatever its number, so no
// descriptor ever has to fit an fd_set. Queued events are dequeued before they run, so an
// error thrown by a handler ends that event only.
#include "dorv/shell/event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

void (*after_char_processing_hook)();

struct async_signal_handler {
  // Written from signal handlers, hence the volatile sig_atomic_t.
  volatile sig_atomic_t ready;
  async_signal_handler* next;
  sig_handler_func* proc;
  dorv_client_data client_data;
};

namespace {

// One watched descriptor. mask holds the conditions asked for and ready_mask those poll reported;
// a non-zero ready_mask also means that an event for the descriptor is already queued.
struct file_handler {
  int fd;
  int mask;
  int ready_mask;
  handler_func* proc;
  dorv_client_data client_data;
  int error;
  file_handler* next;
};

// Keeps the descriptor and not a pointer to its handler, so a handler deleted while its event
// waits is looked up, not found and skipped.
struct queued_event {
  void (*proc)(int);
  int fd;
  queued_event* next;
};

// Timers are kept sorted by when, an absolute time, so the first one decides how long to wait.
struct timer {
  struct timeval when;
  int id;
  timer* next;
  timer_handler_func* proc;
  dorv_client_data client_data;
};

// poll_fds has one entry per handler in the list. poll_timeout counts only while timeout_valid is
// set; otherwise the wait has no limit.
struct {
  file_handler* first_file_handler;
  std::vector<pollfd> poll_fds;
  int poll_timeout;
  int timeout_valid;
} notifier;

queued_event* event_queue_head;
queued_event* event_queue_tail;
async_signal_handler* sighandler_first;
async_signal_handler* sighandler_last;
volatile sig_atomic_t async_handler_ready;
// Marking a token writes a byte here, so that a wait that began just before the signal
// still ends at once.
int self_pipe[2] = {-1, -1};

void make_self_pipe() {
  if (self_pipe[0] != -1 || pipe(self_pipe) != 0) return;
  for (int fd : self_pipe) {
    // Both ends must not block: draining reads until the pipe is empty, and a signal handler must
    // not hang on a full one. Close-on-exec keeps the pipe out of programs that are started.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void drain_self_pipe() {
  char buf[64];
  while (self_pipe[0] != -1 && read(self_pipe[0], buf, sizeof buf) > 0) {
  }
}
timer* first_timer;
// The last id given out. It never goes down, so a deleted timer's id is not handed out again.
int num_timers;

file_handler* find_handler(int fd) {
  for (file_handler* h = notifier.first_file_handler; h != nullptr; h = h->next)
    if (h->fd == fd) return h;
  return nullptr;
}

void queue_event(void (*proc)(int), int fd) {
  auto* ev = static_cast<queued_event*>(xmalloc(sizeof(queued_event)));
  ev->proc = proc;
  ev->fd = fd;
  ev->next = nullptr;
  if (event_queue_tail != nullptr)
    event_queue_tail->next = ev;
  else
    event_queue_head = ev;
  event_queue_tail = ev;
}

void handle_file_event(int fd) {
  file_handler* h = find_handler(fd);
  if (h == nullptr) return;
  // Hang-ups, errors and invalid descriptors are reported by poll whether asked for or not, so
  // they are let through besides the handler's own mask.
  int mask = h->ready_mask & (h->mask | POLLHUP | POLLERR | POLLNVAL);
  // A hang-up is the end of the input, read like any other: what is still pending comes
  // first and the reader then sees the end of file.
  if (mask & POLLHUP) mask = (mask & ~POLLHUP) | (h->mask & POLLIN);
  h->error = 0;
  if (mask & POLLERR) {
    printf_unfiltered(_("Error detected on fd %d\n"), fd);
    h->error = 1;
  }
  if (mask & POLLNVAL) {
    printf_unfiltered(_("Invalid or non-`poll'able fd %d\n"), fd);
    h->error = 1;
  }
  // Cleared before the call, because the proc may throw or delete this handler. A mask left set
  // would keep wait_for_event from ever queueing the descriptor again.
  h->ready_mask = 0;
  if (mask != 0) h->proc(h->error, h->client_data);
}

void handle_timer_event(int) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Runs all timers that are due. The list is sorted, so the first one still in the future ends
  // the loop. Each timer is unlinked before its proc runs, which may itself create or delete
  // timers.
  while (first_timer != nullptr) {
    timer* t = first_timer;
    if (t->when.tv_sec > now.tv_sec || (t->when.tv_sec == now.tv_sec && t->when.tv_usec > now.tv_usec)) break;
    first_timer = t->next;
    // Freed before the proc runs: an error it throws must not leave the timer behind.
    timer_handler_func* proc = t->proc;
    dorv_client_data data = t->client_data;
    xfree(t);
    proc(data);
  }
  notifier.timeout_valid = 0;
}

// Works out the wait from the first timer. It is reached with an empty queue, so at most one timer
// event is pending.
void poll_timers() {
  if (first_timer == nullptr) {
    notifier.timeout_valid = 0;
    return;
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  long sec = first_timer->when.tv_sec - now.tv_sec;
  long usec = first_timer->when.tv_usec - now.tv_usec;
  // Borrows a second: 10.2 s less 9.7 s gives 1 s and -500000 us, which becomes 0 s and 500000 us,
  // a wait of 500 ms.
  if (usec < 0) {
    sec--;
    usec += 1000000;
  }
  if (sec < 0) sec = usec = 0;
  // A timer that is due is queued, and the timeout becomes 0, so descriptors are still looked at
  // without blocking.
  if (sec == 0 && usec == 0) queue_event(handle_timer_event, first_timer->id);
  // Round up, so that a wait of a fraction of a millisecond does not spin.
  notifier.poll_timeout = static_cast<int>(sec * 1000 + (usec + 999) / 1000);
  notifier.timeout_valid = 1;
}

// Runs every ready token; a token marked meanwhile is served in the same pass.
bool invoke_async_signal_handlers() {
  if (!async_handler_ready) return false;
  // Lowered before the scan: a signal coming later raises it again and at worst causes one idle
  // pass, whereas clearing it afterwards could lose that signal.
  async_handler_ready = 0;
  drain_self_pipe();
  // Each round starts again from the head, so a proc may delete tokens, and tokens created earlier
  // go first. ready is cleared before the call, so a signal during the proc gets the token served
  // once more.
  for (;;) {
    async_signal_handler* h = sighandler_first;
    while (h != nullptr && !h->ready) h = h->next;
    if (h == nullptr) break;
    h->ready = 0;
    h->proc(h->client_data);
  }
  return true;
}

// Signal tokens go ahead of queued events. Returns false if there was nothing to do.
bool serve_one_queued() {
  if (invoke_async_signal_handlers()) return true;
  queued_event* ev = event_queue_head;
  if (ev == nullptr) return false;
  event_queue_head = ev->next;
  if (event_queue_head == nullptr) event_queue_tail = nullptr;
  void (*proc)(int) = ev->proc;
  int fd = ev->fd;
  xfree(ev);
  proc(fd);
  return true;
}

int wait_for_event() {
  // Output still buffered must be visible before the wait, which may be long.
  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  // Nothing to wait for: no descriptor and no timer.
  if (notifier.poll_fds.empty() && !notifier.timeout_valid) return -1;
  // The self-pipe's entry is the last one, after the watched descriptors.
  std::vector<pollfd>& fds = notifier.poll_fds;
  // The entry is added for this call alone and removed before an error can be thrown, so poll_fds
  // matches the handlers again.
  if (self_pipe[0] != -1) fds.push_back(pollfd{self_pipe[0], POLLIN, 0});
  int n = poll(fds.data(), fds.size(), notifier.timeout_valid ? notifier.poll_timeout : -1);
  if (self_pipe[0] != -1) {
    // The loop below stops after n ready descriptors, so the pipe must not be counted among them.
    if (n > 0 && fds.back().revents != 0) n--;
    fds.pop_back();
  }
  if (n < 0) {
    // A signal cut the wait short. That is no error; the caller goes on to serve the token it
    // marked.
    if (errno == EINTR) return 0;
    perror_with_name(("poll"));
  }
  for (const pollfd& p : notifier.poll_fds) {
    if (n <= 0) break;
    if (p.revents == 0) continue;
    n--;
    file_handler* h = find_handler(p.fd);
    if (h == nullptr) continue;
    // A descriptor with an event still pending is not queued twice; just its conditions are
    // updated.
    if (h->ready_mask == 0) queue_event(handle_file_event, p.fd);
    h->ready_mask = p.revents;
  }
  return 0;
}

int do_one_event_wrapper(void*) { return dorv_do_one_event(); }

}  // namespace

// Serves at most one event, or one batch of signal tokens. What is already queued goes before a
// new poll. Returns -1 when there is nothing to wait for, otherwise 1, even if the wait ended
// without an event.
int dorv_do_one_event() {
  if (serve_one_queued()) return 1;
  poll_timers();
  if (wait_for_event() < 0) return -1;
  serve_one_queued();
  return 1;
}

void start_event_loop() {
  for (;;) {
    int result = catch_errors(do_one_event_wrapper, nullptr, "", RETURN_MASK_ALL);
    if (result < 0) break;
    // The wrapped call returns 1 or -1, so 0 comes from catch_errors itself: an error cut the
    // event short, and the prompt has to be shown again.
    if (result == 0) {
      display_dorv_prompt(nullptr);
      if (after_char_processing_hook != nullptr) after_char_processing_hook();
    }
  }
}

// Adding a descriptor that is already watched replaces its proc and data and makes no second poll
// entry.
void add_file_handler(int fd, handler_func* proc, dorv_client_data client_data) {
  file_handler* h = find_handler(fd);
  if (h == nullptr) {
    h = static_cast<file_handler*>(xzalloc(sizeof(file_handler)));
    h->fd = fd;
    h->next = notifier.first_file_handler;
    notifier.first_file_handler = h;
    notifier.poll_fds.push_back(pollfd{fd, POLLIN, 0});
  }
  h->proc = proc;
  h->client_data = client_data;
  h->mask = POLLIN;
}

// An event already queued is left in place. It finds no handler, or, if the descriptor has been
// added again, one whose ready_mask is 0, and the proc is not called.
void delete_file_handler(int fd) {
  file_handler* h = find_handler(fd);
  if (h == nullptr) return;
  for (auto it = notifier.poll_fds.begin(); it != notifier.poll_fds.end(); ++it)
    if (it->fd == fd) {
      notifier.poll_fds.erase(it);
      break;
    }
  file_handler** link = &notifier.first_file_handler;
  while (*link != h) link = &(*link)->next;
  *link = h->next;
  xfree(h);
}

async_signal_handler* create_async_signal_handler(sig_handler_func* proc, dorv_client_data client_data) {
  // The pipe is made with the first token, not in the signal handler that will write to it.
  make_self_pipe();
  auto* h = static_cast<async_signal_handler*>(xzalloc(sizeof(async_signal_handler)));
  h->proc = proc;
  h->client_data = client_data;
  if (sighandler_last != nullptr)
    sighandler_last->next = h;
  else
    sighandler_first = h;
  sighandler_last = h;
  return h;
}

// Runs inside signal handlers, so it does no more than set flags and call write. The token is
// marked before the common flag, so whoever sees the flag finds the token. errno is restored for
// the code that was interrupted. A write that fails on a full pipe does no harm, as the pipe is
// readable already.
void mark_async_signal_handler(async_signal_handler* token) {
  token->ready = 1;
  async_handler_ready = 1;
  if (self_pipe[1] != -1) {
    int saved = errno;
    [[maybe_unused]] ssize_t n = write(self_pipe[1], "", 1);
    errno = saved;
  }
}

void delete_async_signal_handler(async_signal_handler** token) {
  async_signal_handler* prev = nullptr;
  for (async_signal_handler* h = sighandler_first; h != nullptr; prev = h, h = h->next) {
    if (h != *token) continue;
    if (prev != nullptr)
      prev->next = h->next;
    else
      sighandler_first = h->next;
    // Keeps the tail right when the last token goes; prev is null if it was also the first.
    if (sighandler_last == h) sighandler_last = prev;
    break;
  }
  xfree(*token);
  *token = nullptr;
}

int create_timer(int milliseconds, timer_handler_func* proc, dorv_client_data client_data) {
  struct timeval when;
  gettimeofday(&when, nullptr);
  when.tv_sec += milliseconds / 1000;
  when.tv_usec += (milliseconds % 1000) * 1000;
  // Carries into the seconds: 1500 ms after 10.7 s gives 11 s and 1200000 us, stored as 12 s and
  // 200000 us.
  if (when.tv_usec >= 1000000) {
    when.tv_sec++;
    when.tv_usec -= 1000000;
  }
  auto* t = static_cast<timer*>(xzalloc(sizeof(timer)));
  t->when = when;
  t->id = ++num_timers;
  t->proc = proc;
  t->client_data = client_data;
  timer** link = &first_timer;
  // Goes past timers with the same time, so those due together run in the order they were created.
  while (*link != nullptr && !((*link)->when.tv_sec > when.tv_sec ||
                               ((*link)->when.tv_sec == when.tv_sec && (*link)->when.tv_usec > when.tv_usec)))
    link = &(*link)->next;
  t->next = *link;
  *link = t;
  notifier.timeout_valid = 0;
  return t->id;
}

// An unknown id changes no timer. A timer event already queued may stay, since it checks the times
// and not the id.
void delete_timer(int id) {
  for (timer** link = &first_timer; *link != nullptr; link = &(*link)->next)
    if ((*link)->id == id) {
      timer* t = *link;
      *link = t->next;
      xfree(t);
      break;
    }
  notifier.timeout_valid = 0;
}

int dorv_select(int n, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout) {
  return select(n, readfds, writefds, exceptfds, timeout);
}

// Returns 1 when reading would not block, which includes a hang-up or an error on the descriptor,
// 0 on timeout and -1 on failure. An interrupting signal counts as a failure with errno EINTR; the
// wait is not resumed. A negative timeout waits without limit.
int dorv_wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN | POLLPRI, 0};
  int n = poll(&p, 1, timeout_ms);
  return n < 0 ? -1 : n;
}
