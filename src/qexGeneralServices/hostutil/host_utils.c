/*
 * Reads host information from sysfs and procfs, with helpers for directory scans, elapsed time and
 * network port numbers. Paths are written as on the host and pass through host_path before use, so
 * the same code works where the host's tree is seen under another path. Attribute reads build on
 * each other: open_ro opens the file, read_attribute does one read, get_sysfs_str makes text of it
 * and the numeric getters convert that. Blocks and strings returned on the heap belong to the
 * caller.
 */
#include "host_utils.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "nicmgmtStr.h"
#include "qexHostRoot.h"

#define SYSFS_READ_MAX 4096
#define FILE_CHUNK 4096

// The path as this host sees it; NULL when it does not fit.
static const char* host_path(const char* path, char* buf, size_t size) {
  return qex_host_path(path, buf, size);
}

// A NULL path is reported as ENAMETOOLONG as well. The caller closes the descriptor.
static int open_ro(const char* path) {
  char hp[PATH_MAX];
  if (path == NULL || host_path(path, hp, sizeof hp) == NULL) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return open(hp, O_RDONLY);
}

int file_select(const struct dirent* entry) {
  return strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
}

// Accepts names such as 0000:3b:00.1, where all four hexadecimal parts convert. Text after the
// last part is not looked at.
int pci_select(const struct dirent* entry) {
  unsigned short domain;
  unsigned char bus, dev, fn;
  return sscanf(entry->d_name, "%4hx:%2hhx:%2hhx.%1hhx", &domain, &bus, &dev, &fn) == 4;
}

// Process directories are named by a number without leading zeros, so the first character is
// enough to pick them out.
int proc_select(const struct dirent* entry) {
  return entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
}

// Selects interfaces with a hardware address of 6 bytes, as Ethernet has; the Linux loopback
// interface reports 6 too. An attribute that cannot be read gives -1 and the entry is left out.
int enet_select(const struct dirent* entry) {
  char path[256] = "/sys/class/net/";
  if (!file_select(entry)) return 0;
  Str_Strcat(path, entry->d_name, sizeof path);
  Str_Strcat(path, "/addr_len", sizeof path);
  return get_sysfs_int(path) == 6;
}

long uptime(void) {
  char hp[PATH_MAX];
  if (host_path("/proc/uptime", hp, sizeof hp) == NULL) return 0;
  FILE* f = fopen(hp, "r");
  if (f == NULL) return 0;
  long secs = 0, frac = 0;
  int n = fscanf(f, "%ld.%ld", &secs, &frac);
  fclose(f);
  if (n != 2) return 0;
  // Hundredths of a second: 123.45 becomes 12345. This relies on the two decimals that
  // /proc/uptime prints. 0 means failure.
  return secs * 100 + frac;
}

int init_etime(etime_t* counter) {
  return gettimeofday(&counter->mark, NULL);
}

static long long elapsed_us(etime_t* counter) {
  gettimeofday(&counter->now, NULL);
  // The microsecond difference may be negative and the seconds make up for it: from 1.9 s to 2.1 s
  // is 1000000 - 800000 = 200000.
  long long us = (long long)(counter->now.tv_sec - counter->mark.tv_sec) * 1000000LL +
                 (counter->now.tv_usec - counter->mark.tv_usec);
  // Moves the mark, so each call measures the time since the previous one. init_etime has to set
  // the first mark.
  counter->mark = counter->now;
  return us;
}

uint32_t get_etime(etime_t* counter) {
  return (uint32_t)(elapsed_us(counter) / 1000);
}

uint32_t get_uetime(etime_t* counter) {
  return (uint32_t)elapsed_us(counter);
}

// Returns the port number counted from 1, or -1 when the interface is not found under its device.
// Ports that share a device are numbered by their place in the sorted names; otherwise the
// device's function number decides.
int get_nic_port(const char* name) {
  char path[256], hp[PATH_MAX];
  struct dirent** list = NULL;
  if (name == NULL) return -1;
  snprintf(path, 255, "/sys/class/net/%s/device/net", name);
  if (host_path(path, hp, sizeof hp) == NULL) return -1;
  int n = scandir(hp, &list, file_select, alphasort);
  if (n <= 0) {
    free(list);
    return -1;
  }
  int position = -1;
  for (int i = 0; i < n; i++) {
    if (position < 0 && strcmp(list[i]->d_name, name) == 0) position = i + 1;
    free(list[i]);
  }
  free(list);
  // Place 1 is ambiguous: it may be the first of several ports or the sole interface of its own
  // PCI function. The device link settles it.
  if (position != 1) return position;

  char target[1025];
  snprintf(path, 255, "/sys/class/net/%s/device", name);
  if (host_path(path, hp, sizeof hp) == NULL) return 1;
  ssize_t len = readlink(hp, target, 1024);
  if (len <= 0) return 1;
  // The link ends in the PCI function digit: a target ending in 3b:00.1 gives port 2. readlink
  // adds no NUL, so the length locates the last character.
  return target[len - 1] - '0' + 1;
}

// Reads in chunks because procfs and sysfs files do not report a usable size. Two bytes beyond the
// data are reserved for the NULs, which length does not count.
file_block_t* ReadFile(const char* path) {
  if (path == NULL) return NULL;
  int fd = open_ro(path);
  if (fd < 0) return NULL;
  size_t room = FILE_CHUNK;
  file_block_t* block = calloc(1, sizeof(file_block_t) + room + 2);
  if (block == NULL) {
    close(fd);
    return NULL;
  }
  size_t used = 0;
  for (;;) {
    // Grows before the read so that a full chunk fits: after the first 4096 bytes the room becomes
    // 8192.
    if (used + FILE_CHUNK > room) {
      file_block_t* grown = realloc(block, sizeof(file_block_t) + room + FILE_CHUNK + 2);
      if (grown == NULL) break;
      block = grown;
      room += FILE_CHUNK;
    }
    ssize_t got = read(fd, block->data + used, FILE_CHUNK);
    if (got <= 0) break;
    used += (size_t)got;
    if (got < FILE_CHUNK) break;
  }
  close(fd);
  file_block_t* shrunk = realloc(block, sizeof(file_block_t) + used + 2);
  // If shrinking fails, the larger block is still valid and is kept.
  if (shrunk != NULL) block = shrunk;
  block->length = (uint32_t)used;
  block->data[used] = '\0';
  block->data[used + 1] = '\0';
  return block;
}

// Splits the block in place: the line pointers refer into it, so it must live as long as they are
// used. Lines are counted by their newlines, so "a\nb\n" gives 2.
file_lines_t* ReadFileLines(const char* path) {
  file_block_t* block = ReadFile(path);
  if (block == NULL) return NULL;
  uint32_t count = 0;
  for (uint32_t i = 0; i < block->length; i++) {
    if (block->data[i] == '\n') {
      block->data[i] = '\0';
      count++;
    }
  }
  file_lines_t* lines = malloc(sizeof(file_lines_t) + count * sizeof(char*));
  if (lines == NULL) {
    free(block);
    return NULL;
  }
  lines->count = count;
  lines->block = block;
  char* p = block->data;
  for (uint32_t i = 0; i < count; i++) {
    lines->line[i] = p;
    // Steps over the NUL that replaced the newline to the start of the next line.
    p += strlen(p) + 1;
  }
  return lines;
}

// One read of at most SYSFS_READ_MAX bytes of an attribute into a heap
// block of `room` bytes; NULL when nothing could be read. *got receives the
// byte count.
static char* read_attribute(const char* path, size_t room, ssize_t* got) {
  int fd = open_ro(path);
  if (fd < 0) return NULL;
  char* buf = malloc(room);
  if (buf == NULL) {
    close(fd);
    return NULL;
  }
  *got = read(fd, buf, SYSFS_READ_MAX);
  close(fd);
  if (*got <= 0) {
    free(buf);
    return NULL;
  }
  return buf;
}

char* get_sysfs_str(const char* path) {
  ssize_t got = 0;
  // One byte more than the largest read, so the NUL fits even if the realloc below fails.
  char* buf = read_attribute(path, SYSFS_READ_MAX + 1, &got);
  if (buf == NULL) return NULL;
  char* text = realloc(buf, (size_t)got + 1);
  if (text == NULL) text = buf;
  text[got] = '\0';
  // Tested before the newline is cut: an attribute holding just a newline gives an empty string,
  // not NULL.
  if (text[0] == '\0') {
    free(text);
    return NULL;
  }
  char* nl = memchr(text, '\n', (size_t)got);
  if (nl != NULL) *nl = '\0';
  return text;
}

// For binary attributes: no NUL is added, so the data must be used with *length, which is set only
// on success.
char* get_sysfs_buf(const char* path, size_t* length) {
  ssize_t got = 0;
  char* buf = read_attribute(path, SYSFS_READ_MAX, &got);
  if (buf == NULL) return NULL;
  char* data = realloc(buf, (size_t)got);
  if (data == NULL) data = buf;
  *length = (size_t)got;
  return data;
}

// Scans text with one of the getters' formats; returns the count converted.
static int scan_numeric(const char* text, const char* format, void* out) {
  // Each format is paired with a pointer of its own type, so the width written matches the
  // caller's variable. An unlisted format converts nothing and leaves out unchanged.
  if (strcmp(format, "%d") == 0) return sscanf(text, "%d", (int*)out);
  if (strcmp(format, "%u") == 0) return sscanf(text, "%u", (unsigned int*)out);
  if (strcmp(format, "%x") == 0) return sscanf(text, "%x", (unsigned int*)out);
  if (strcmp(format, "%hx") == 0) return sscanf(text, "%hx", (unsigned short*)out);
  if (strcmp(format, "%hhx") == 0) return sscanf(text, "%hhx", (unsigned char*)out);
  if (strcmp(format, "%lx") == 0) return sscanf(text, "%lx", (unsigned long*)out);
  if (strcmp(format, "%llx") == 0) return sscanf(text, "%llx", (unsigned long long*)out);
  if (strcmp(format, "%llu") == 0) return sscanf(text, "%llu", (unsigned long long*)out);
  if (strcmp(format, "%ld") == 0) return sscanf(text, "%ld", (long*)out);
  return 0;
}

// Reads the attribute and converts it: -1 when it cannot be read, 0 else.
int _get_sysfs_numeric(const char* path, const char* format, void* out) {
  char* text = get_sysfs_str(path);
  if (text == NULL) return -1;
  errno = 0;
  // The count is ignored, so text that does not convert still returns 0 and leaves out as it was;
  // the caller should preset it.
  scan_numeric(text, format, out);
  free(text);
  return 0;
}

// As above, but also fails when the text does not convert.
static int sysfs_numeric(const char* path, const char* format, void* out) {
  char* text = get_sysfs_str(path);
  if (text == NULL) return -1;
  errno = 0;
  int n = scan_numeric(text, format, out);
  free(text);
  return n == 1 ? 0 : -1;
}

// The failure value lies within the type's range, so a caller cannot tell it from an attribute
// that really holds it, such as 0xFF read by get_sysfs_chex.
#define SYSFS_GETTER(name, type, format, failure)             \
  type name(const char* path) {                               \
    type value = (failure);                                   \
    if (sysfs_numeric(path, format, &value) != 0) return (failure); \
    return value;                                             \
  }

// The hexadecimal formats accept text with or without 0x, so 0x8086 and 8086 give the same value.
SYSFS_GETTER(get_sysfs_int, int, "%d", -1)
SYSFS_GETTER(get_sysfs_uint, unsigned int, "%u", 0xFFFFFFFFu)
SYSFS_GETTER(get_sysfs_ihex, unsigned int, "%x", 0xFFFFFFFFu)
SYSFS_GETTER(get_sysfs_shex, uint16_t, "%hx", 0xFFFF)
SYSFS_GETTER(get_sysfs_chex, uint8_t, "%hhx", 0xFF)
SYSFS_GETTER(get_sysfs_lhex, unsigned long, "%lx", ~0UL)
SYSFS_GETTER(get_sysfs_llhex, unsigned long long, "%llx", ~0ULL)
SYSFS_GETTER(get_sysfs_ullong, unsigned long long, "%llu", ~0ULL)
SYSFS_GETTER(get_sysfs_llong, long, "%ld", -1L)
