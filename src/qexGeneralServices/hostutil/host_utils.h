// Host utility library: scandir filters, sysfs attribute readers, whole-file
// readers, the system uptime, elapsed-time counters and NIC port numbers.
// No function keeps state between calls; returned memory is released by the
// caller with free().
#ifndef QEX_HOST_UTILS_H
#define QEX_HOST_UTILS_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Elapsed-time counter: the current reading and the mark.
typedef struct etime {
  struct timeval now;
  struct timeval mark;
} etime_t;

// Result of ReadFile: the length, then the bytes, then two NULs.
typedef struct file_block {
  uint32_t length;
  char data[];
} file_block_t;

// Result of ReadFileLines: one allocation with the count, the file block the
// lines point into (freed by the caller as well) and one pointer per line.
typedef struct file_lines {
  uint32_t count;
  file_block_t* block;
  char* line[];
} file_lines_t;

int file_select(const struct dirent* entry);
int pci_select(const struct dirent* entry);
int proc_select(const struct dirent* entry);
int enet_select(const struct dirent* entry);

long uptime(void);
int init_etime(etime_t* counter);
uint32_t get_etime(etime_t* counter);
uint32_t get_uetime(etime_t* counter);

int get_nic_port(const char* name);

file_block_t* ReadFile(const char* path);
file_lines_t* ReadFileLines(const char* path);

char* get_sysfs_str(const char* path);
char* get_sysfs_buf(const char* path, size_t* length);

int _get_sysfs_numeric(const char* path, const char* format, void* out);
int get_sysfs_int(const char* path);
unsigned int get_sysfs_uint(const char* path);
unsigned int get_sysfs_ihex(const char* path);
uint16_t get_sysfs_shex(const char* path);
uint8_t get_sysfs_chex(const char* path);
unsigned long get_sysfs_lhex(const char* path);
unsigned long long get_sysfs_llhex(const char* path);
unsigned long long get_sysfs_ullong(const char* path);
long get_sysfs_llong(const char* path);

#ifdef __cplusplus
}
#endif

#endif
