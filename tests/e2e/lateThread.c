/* Preloaded into the daemon by stop_push.py: the thread whose start routine
 * is the function named by LATE_THREAD_SYMBOL (matched against the symbol
 * dladdr gives for the routine, which for C++ is the mangled name, so a part
 * of it is enough) starts LATE_THREAD_SECONDS later than it was created.
 * Every other thread starts as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void* (*StartRoutine)(void*);

struct Late {
  StartRoutine start;
  void* arg;
  unsigned seconds;
};

static void* startLate(void* p) {
  struct Late late = *(struct Late*)p;
  free(p);
  struct timespec rest = {(time_t)late.seconds, 0};
  while (nanosleep(&rest, &rest) != 0) {
  }
  return late.start(late.arg);
}

static int isTheLateOne(StartRoutine start) {
  const char* wanted = getenv("LATE_THREAD_SYMBOL");
  Dl_info info;
  if (wanted == NULL || *wanted == '\0' || dladdr((void*)start, &info) == 0 || info.dli_sname == NULL) return 0;
  return strstr(info.dli_sname, wanted) != NULL;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, StartRoutine start, void* arg) {
  static int (*real)(pthread_t*, const pthread_attr_t*, StartRoutine, void*);
  if (real == NULL) real = (int (*)(pthread_t*, const pthread_attr_t*, StartRoutine, void*))dlsym(RTLD_NEXT, "pthread_create");
  if (!isTheLateOne(start)) return real(thread, attr, start, arg);
  struct Late* late = malloc(sizeof *late);
  if (late == NULL) return real(thread, attr, start, arg);
  const char* seconds = getenv("LATE_THREAD_SECONDS");
  late->start = start;
  late->arg = arg;
  late->seconds = seconds != NULL ? (unsigned)strtoul(seconds, NULL, 10) : 3;
  if (late->seconds > 60) late->seconds = 60;
  int rc = real(thread, attr, startLate, late);
  if (rc != 0) free(late);
  return rc;
}
