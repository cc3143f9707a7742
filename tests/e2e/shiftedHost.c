/* Preloaded into the daemon by stop_slow_rmc.py: host facts moved for a run.
 *   SHIFTED_WALL_CLOCK_SECONDS  added to every CLOCK_REALTIME reading, as a
 *                               wall clock that was set back after a
 *                               deadline was taken looks to that deadline
 *   SHIFTED_NODE_NAME           the host name uname gives
 * Only qexExecutive is moved: the tools it runs see the host as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>

extern char* program_invocation_short_name;

static int isTheDaemon(void) { return strcmp(program_invocation_short_name, "qexExecutive") == 0; }

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int rc = real(clock, now);
  const char* shift = getenv("SHIFTED_WALL_CLOCK_SECONDS");
  if (rc == 0 && clock == CLOCK_REALTIME && shift != NULL && isTheDaemon()) now->tv_sec += atol(shift);
  return rc;
}

int uname(struct utsname* name) {
  static int (*real)(struct utsname*);
  if (real == NULL) real = (int (*)(struct utsname*))dlsym(RTLD_NEXT, "uname");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int rc = real(name);
  const char* node = getenv("SHIFTED_NODE_NAME");
  if (rc == 0 && node != NULL && isTheDaemon()) {
    strncpy(name->nodename, node, sizeof name->nodename - 1);
    name->nodename[sizeof name->nodename - 1] = '\0';
  }
  return rc;
}
