/* Threads resumed alone: at the first int3 a worker waits for the debugger to set "go",
   and then ends; at the second another waits for ever, and the main thread then ends the
   process with _exit. */
#include <pthread.h>
#include <unistd.h>

volatile int go;
static pthread_barrier_t met;

static void* ending(void* arg) {
  pthread_barrier_wait(&met);
  while (!go) usleep(1000);
  return arg;
}

static void* waiting(void* arg) {
  for (;;) pause();
  return arg;
}

int main(void) {
  pthread_t t;
  pthread_barrier_init(&met, 0, 2);
  pthread_create(&t, 0, ending, 0);
  pthread_barrier_wait(&met);
  __asm__ volatile("int3");
  pthread_join(t, 0);
  pthread_create(&t, 0, waiting, 0);
  __asm__ volatile("int3");
  _exit(5);
}
