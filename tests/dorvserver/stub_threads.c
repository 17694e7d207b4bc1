/* Three threads wait at a barrier while the main thread stops at two int3s; a fourth,
   short thread has already ended. Each thread prints its LWP and the address of its own
   thread-local variable, which an initialised one puts past the start of the block. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

__thread int tls_first = 1;
__thread int tls_value;
static pthread_barrier_t ready, go;

static void report(const char* who) {
  printf("%s %ld %p\n", who, (long)syscall(SYS_gettid), (void*)&tls_value);
  fflush(stdout);
}

static void* worker(void* arg) {
  tls_value = (int)(intptr_t)arg + tls_first;
  report("worker");
  pthread_barrier_wait(&ready);
  pthread_barrier_wait(&go);
  return 0;
}

static void* short_lived(void* arg) {
  report("short");
  return arg;
}

int main(void) {
  pthread_t t[3], s;
  pthread_barrier_init(&ready, 0, 4);
  pthread_barrier_init(&go, 0, 4);
  pthread_create(&s, 0, short_lived, 0);
  pthread_join(s, 0);
  for (int i = 0; i < 3; ++i) pthread_create(&t[i], 0, worker, (void*)(intptr_t)(i + 1));
  pthread_barrier_wait(&ready);
  report("main");
  __asm__ volatile("int3");
  __asm__ volatile("int3");
  pthread_barrier_wait(&go);
  for (int i = 0; i < 3; ++i) pthread_join(t[i], 0);
  return 0;
}
