// The host's syslog on the simulated host: every message is appended to
// $QEX_SIM_DIR/syslog.log as one line, "<priority> text". Nothing reaches the
// build machine's own syslog.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Declared by hand, since <syslog.h> is not included: the signatures have to match the C
// library's. The two _chk forms are what glibc's fortified headers call in place of syslog and
// vsyslog. All four logging calls end in record(), which opens and closes the log for each
// message, so openlog and closelog have no state to keep.
void openlog(const char* ident, int option, int facility);
void closelog(void);
void syslog(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vsyslog(int priority, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
void __syslog_chk(int priority, int flag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void __vsyslog_chk(int priority, int flag, const char* format, va_list ap) __attribute__((format(printf, 3, 0)));

__attribute__((format(printf, 2, 0))) static void record(int priority, const char* format, va_list ap) {
  const char* dir = getenv("QEX_SIM_DIR");
  if (dir == NULL) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/syslog.log", dir);
  char text[16384];
  // The mask keeps the severity and drops the facility: 30 (daemon, info) gives "<6> ", so n is 4.
  int n = snprintf(text, sizeof text, "<%d> ", priority & 7);
  vsnprintf(text + n, sizeof text - (size_t)n, format, ap);
  size_t len = strlen(text);
  while (len > 0 && text[len - 1] == '\n') --len;
  // Overwrites the terminating NUL, so a message cut at 16383 characters still has room for its
  // newline; from here only len marks the end.
  text[len++] = '\n';
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, text, len);
  (void)written;
  close(fd);
}

void openlog(const char* ident, int option, int facility) {
  (void)ident;
  (void)option;
  (void)facility;
}

void closelog(void) {}

void vsyslog(int priority, const char* format, va_list ap) { record(priority, format, ap); }

void syslog(int priority, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  record(priority, format, ap);
  va_end(ap);
}

void __vsyslog_chk(int priority, int flag, const char* format, va_list ap) {
  (void)flag;
  record(priority, format, ap);
}

void __syslog_chk(int priority, int flag, const char* format, ...) {
  (void)flag;
  va_list ap;
  va_start(ap, format);
  record(priority, format, ap);
  va_end(ap);
}
