/*
 * Builds a tree of PCI functions from sysfs directories and decodes each one's configuration
 * header and product data. pci_node_scan walks a directory, fill_pci_node reads one function's
 * attributes, and the search functions find or append its entries in four global lists that the
 * nodes share. Those entries start without names, so scan_hw_ids must run after the scan: it names
 * only entries already in the lists. Lookups then read the tree, the lists and the slots array,
 * which are plain globals without locking.
 */
#include "pci_scan.h"

#include <ctype.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host_utils.h"
#include "nicmgmtStr.h"
#include "qexHostRoot.h"

#define PATH_BUF 256
#define VPD_MAX 4096
#define PCI_CAP_ID_EXP 0x10
#define PCI_STATUS_CAP_LIST 0x10

// pci_node_scan fills the node it is given but does not store it here; the caller must, or
// PciGetnode finds nothing.
pci_node_t* pci_root = NULL;
pci_vendor_t* vendor_root = NULL;
pci_device_id_t* device_root = NULL;
pci_subsystem_t* subsystem_root = NULL;
pci_class_t* class_root = NULL;
// Tried in this order until one opens; the NULL entry ends the loop in scan_hw_ids.
const char* const pci_ids[] = {"/usr/share/hwdata/pci.ids", "/usr/share/pci.ids",
                               "/usr/share/misc/pci.ids", NULL};
pci_slot_t** slots = NULL;
// With -1 the loops over slots run zero times.
int slotcount = -1;

// The platform maker's PCI vendor IDs.
static const uint16_t vq_vendor_ids[] = {0x1734, 0x10cf, 0x1e26};

// buf must hold PATH_MAX bytes; the callers take NULL to mean that the path cannot be used.
static const char* host_path(const char* path, char* buf) {
  return qex_host_path(path, buf, PATH_MAX);
}

// Copies at most size - 1 characters of src, terminated.
static void copy_text(char* dst, size_t size, const char* src) {
  // size must be at least 1, or size - 1 would wrap round to a huge limit.
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Clears the full PATH_BUF bytes, so dst must be at least that large. Copying one byte less keeps
// the last zero as terminator; a NULL src leaves an empty string.
void bufprep(char* dst, const char* src) {
  memset(dst, 0, PATH_BUF);
  if (src != NULL) strncpy(dst, src, PATH_BUF - 1);
}

// Accepts names shaped like "0000:3b:00.0". The length is tested first so that the fixed positions
// lie inside the string. Port service entries such as "0000:00:1c.0:pcie001" have the same start
// and are dropped by the ":pcie" test.
int pci_dev_filter(const struct dirent* entry) {
  const char* n = entry->d_name;
  size_t len = strlen(n);
  if (len < 11 || n[4] != ':' || n[7] != ':' || n[10] != '.') return 0;
  return strstr(n, ":pcie") == NULL;
}

pci_node_t* pci_node_create(void) {
  return calloc(1, sizeof(pci_node_t));
}

// Returns -1 when the directory cannot be read; list is then still NULL, so the loop and free do
// nothing.
static int count_devices(const char* dir) {
  char hp[PATH_MAX];
  struct dirent** list = NULL;
  if (host_path(dir, hp) == NULL) return -1;
  int n = scandir(hp, &list, pci_dev_filter, alphasort);
  for (int i = 0; i < n; i++) free(list[i]);
  free(list);
  return n;
}

// Fills node with the first function found in dir and chains the others behind it as siblings,
// recursing into bridges. An empty directory returns 0 and leaves node blank; a negative result
// means that dir could not be read. The count covers this level only, not the children.
int pci_node_scan(pci_node_t* node, const char* dir) {
  char hp[PATH_MAX];
  struct dirent** list = NULL;
  if (node == NULL || dir == NULL || host_path(dir, hp) == NULL) return -1;
  int n = scandir(hp, &list, pci_dev_filter, alphasort);
  if (n < 0) return n;
  pci_node_t* cur = node;
  for (int i = 0; i < n && cur != NULL; i++) {
    const char* name = list[i]->d_name;
    copy_text(cur->name, sizeof cur->name, name);
    sscanf(name, "%4hx:%2hhx:%2hhx.%1hhx", &cur->domain, &cur->bus, &cur->device, &cur->function);
    char path[PATH_BUF];
    bufprep(path, dir);
    Str_Strcat(path, "/", sizeof path);
    Str_Strcat(path, name, sizeof path);
    Str_Strcat(path, "/", sizeof path);
    fill_pci_node(cur, path);
    // Counting first avoids hanging a blank child on a function with nothing behind it.
    if (count_devices(path) > 0) {
      pci_node_t* child = pci_node_create();
      if (child != NULL) {
        // Only the first child gets a parent link; its later siblings reach the parent by going
        // back through prev.
        cur->child = child;
        child->parent = cur;
        pci_node_scan(child, path);
      }
    }
    // A sibling is allocated only while names remain, so the list has no blank tail. If allocation
    // fails, cur becomes NULL and the loop ends with a shortened list.
    if (i + 1 < n) {
      pci_node_t* next = pci_node_create();
      if (next != NULL) {
        cur->next = next;
        next->prev = cur;
      }
      cur = next;
    }
  }
  for (int i = 0; i < n; i++) free(list[i]);
  free(list);
  return n;
}

static void attr_path(char* out, const char* dir, const char* attr) {
  bufprep(out, dir);
  Str_Strcat(out, attr, PATH_BUF);
}

// path must end in "/", since attribute names are appended directly. The node should come fresh
// from pci_node_create: fields that cannot be read keep their zeros, and old pointers would be
// overwritten without being freed.
void fill_pci_node(pci_node_t* node, const char* path) {
  char p[PATH_BUF];
  attr_path(p, path, "vendor");
  node->vendor_id = get_sysfs_shex(p);
  attr_path(p, path, "device");
  node->device_id = get_sysfs_shex(p);
  attr_path(p, path, "subsystem_vendor");
  node->subvendor_id = get_sysfs_shex(p);
  attr_path(p, path, "subsystem_device");
  node->subdevice_id = get_sysfs_shex(p);
  attr_path(p, path, "irq");
  node->irq = (uint16_t)(get_sysfs_int(p) & 0xFFFF);
  attr_path(p, path, "class");
  node->class_word = get_sysfs_ihex(p);

  size_t len = 0;
  attr_path(p, path, "config");
  unsigned char* config = (unsigned char*)get_sysfs_buf(p, &len);
  /* As root a PCIe function's file gives the whole 4096-byte extended space;
     the standard header and capability list are its first 256 bytes. */
  if (config != NULL && len >= PCI_CONFIG_LEN) {
    // Shrinking may fail; the larger block is then still valid and is kept.
    unsigned char* kept = (unsigned char*)realloc(config, PCI_CONFIG_LEN);
    if (kept != NULL) config = kept;
    node->config = config;
    node->caps = pci_get_caps(config);
    node->revision = pci_get_revision(config);
    node->lnkwidth = pci_get_lnkwidth(config);
  } else {
    // A short read, such as the 64 bytes an unprivileged process usually gets, leaves config NULL
    // and caps, revision and lnkwidth at 0.
    free(config);
  }

  len = 0;
  attr_path(p, path, "vpd");
  // The raw data is needed only for decoding: the name and the tags are copies, so the buffer is
  // released at once.
  node->vpd = (unsigned char*)get_sysfs_buf(p, &len);
  if (node->vpd != NULL) {
    node->vpd_name = pci_get_vpdname(node->vpd, len);
    node->vpd_tags = pci_get_vpdtags(node->vpd, len);
    free(node->vpd);
    node->vpd = NULL;
  }

  // These lookups use the IDs read above, so they must come after them. The results belong to the
  // global lists, not to the node.
  node->vendor = vendor_search(node->vendor_id);
  node->dev = device_search(node->vendor_id, node->device_id);
  node->subsystem = subsystem_search(node->vendor_id, node->device_id, node->subvendor_id,
                                     node->subdevice_id);
  node->pclass = class_search(node->class_word & 0xFFFFFF);
}

// Searches depth first, looking below each node before testing the node itself. It starts at the
// given node and goes forward, so earlier siblings are not seen.
pci_node_t* pci_node_find(pci_node_t* node, uint8_t bus, uint8_t device, uint8_t function) {
  for (pci_node_t* n = node; n != NULL; n = n->next) {
    if (n->child != NULL) {
      pci_node_t* found = pci_node_find(n->child, bus, device, function);
      if (found != NULL) return found;
    }
    if (n->bus == bus && n->device == device && n->function == function) return n;
  }
  return NULL;
}

void vpd_node_destroy(vpd_tag_t* tag) {
  while (tag != NULL) {
    vpd_tag_t* next = tag->next;
    free(tag->value);
    free(tag);
    tag = next;
  }
}

void pci_free_vpdtags(vpd_tag_t* tag) {
  vpd_node_destroy(tag);
}

// Unlinks the node from its siblings and parent, then frees what it owns. Its children are not
// freed: a caller that still needs them must save node->child beforehand. The vendor, device,
// subsystem and class entries stay, as other nodes may share them.
void pci_node_destroy(pci_node_t* node) {
  if (node == NULL) return;
  if (node->prev != NULL) node->prev->next = node->next;
  if (node->next != NULL) node->next->prev = node->prev;
  // Since only the first sibling carries the parent link, it is handed on to the next one when the
  // first goes.
  if (node->parent != NULL && node->parent->child == node) {
    node->parent->child = node->next;
    if (node->next != NULL) node->next->parent = node->parent;
  }
  // Children outlive the node; they must not point back at freed memory.
  for (pci_node_t* c = node->child; c != NULL; c = c->next) c->parent = NULL;
  if (pci_root == node) pci_root = node->next;
  free(node->config);
  free(node->vpd);
  free(node->vpd_name);
  vpd_node_destroy(node->vpd_tags);
  free(node);
}

// Looks only at the top-level siblings; pci_node_find also descends behind bridges.
pci_node_t* PciGetnode(uint8_t bus, uint8_t device, uint8_t function) {
  for (pci_node_t* n = pci_root; n != NULL; n = n->next) {
    if (n->bus == bus && n->device == device && n->function == function) return n;
  }
  return NULL;
}

// All four fields must parse, so "3b:00.0" without a domain gives NULL.
pci_node_t* PciGetnode_str(const char* text) {
  unsigned short domain;
  unsigned char bus, dev, fn;
  if (text == NULL) return NULL;
  if (sscanf(text, "%4hx:%2hhx:%2hhx.%1hhx", &domain, &bus, &dev, &fn) != 4) return NULL;
  return PciGetnode(bus, dev, fn);
}

char* PciGetVPDProductName(pci_node_t* node) {
  return node != NULL ? node->vpd_name : NULL;
}

// Returns the first tag value that starts with "VQ", whatever its keyword; the text still belongs
// to the node.
char* PciGetVPDataProductName(pci_node_t* node) {
  if (node == NULL) return NULL;
  for (vpd_tag_t* t = node->vpd_tags; t != NULL; t = t->next) {
    if (t->value != NULL && strncmp(t->value, "VQ", 2) == 0) return t->value;
  }
  return NULL;
}

// Compares only as many characters as keyword has: "P" returns the first tag starting with P, and
// an empty keyword returns the first tag of all.
char* PciGetVPDtag(pci_node_t* node, const char* keyword) {
  if (node == NULL || keyword == NULL) return NULL;
  size_t len = strlen(keyword);
  for (vpd_tag_t* t = node->vpd_tags; t != NULL; t = t->next) {
    if (strncmp(t->keyword, keyword, len) == 0) return t->value;
  }
  return NULL;
}

// The data must open with the identifier string tag 0x82, followed by two length bytes and the
// text. For 82 05 00 and five characters, the copy starts at offset 3 and is 5 long. The caller
// frees the result.
char* pci_get_vpdname(const unsigned char* vpd, size_t vpdLength) {
  if (vpd == NULL || vpdLength < 3 || vpd[0] != 0x82) return NULL;
  size_t len = vpd[1];
  // Limits a declared length that runs past the data read to the bytes present.
  if (3 + len > vpdLength) len = vpdLength - 3;
  char* name = calloc(1, len + 1);
  if (name != NULL) memcpy(name, vpd + 3, len);
  return name;
}

// Appends the keyword entries of one resource at vpd[start..end) to the list.
static vpd_tag_t* vpd_read_entries(const unsigned char* vpd, size_t start, size_t end,
                                   vpd_tag_t* head) {
  // A second resource continues the list of the first, so the tail has to be found before
  // appending.
  vpd_tag_t* tail = head;
  while (tail != NULL && tail->next != NULL) tail = tail->next;
  size_t off = start;
  while (off + 3 <= end) {
    size_t len = vpd[off + 2];
    // An entry reaching past the resource ends the parse; those already read are kept.
    if (off + 3 + len > end) break;
    // Empty entries make no tag but are still stepped over below.
    if (len > 0) {
      vpd_tag_t* tag = calloc(1, sizeof *tag);
      char* value = calloc(1, len + 1);
      if (tag == NULL || value == NULL) {
        free(tag);
        free(value);
        break;
      }
      // The tag comes zeroed from calloc, so the third byte of keyword terminates it.
      memcpy(tag->keyword, vpd + off, 2);
      memcpy(value, vpd + off + 3, len);
      tag->value = value;
      tag->prev = tail;
      if (tail != NULL) tail->next = tag; else head = tag;
      tail = tag;
    }
    // Two keyword bytes, one length byte, then the value: "PN" with length 4 moves off by 7.
    off += 3 + len;
  }
  return head;
}

// Reads the read-only resource (0x90), which must directly follow the identifier string, then the
// writable one (0x91) if it comes next. The tags form one list in that order, released with
// pci_free_vpdtags.
vpd_tag_t* pci_get_vpdtags(const unsigned char* vpd, size_t vpdLength) {
  if (vpd == NULL || vpdLength < 3 || vpd[0] != 0x82) return NULL;
  size_t off = 3 + (size_t)vpd[1];
  if (off + 3 > vpdLength || vpd[off] != 0x90) return NULL;
  // The length is little-endian: bytes 34 01 give 0x134, or 308.
  size_t roLen = (size_t)vpd[off + 1] | ((size_t)vpd[off + 2] << 8);
  size_t roEnd = off + 3 + roLen;
  if (roEnd > vpdLength) roEnd = vpdLength;
  vpd_tag_t* head = vpd_read_entries(vpd, off + 3, roEnd, NULL);
  // Uses the declared length, not the clamped end, so a truncated read-only resource puts off
  // beyond the data and the writable part is skipped.
  off = off + 3 + roLen;
  if (off + 3 <= vpdLength && vpd[off] == 0x91) {
    size_t rwLen = (size_t)vpd[off + 1] | ((size_t)vpd[off + 2] << 8);
    size_t rwEnd = off + 3 + rwLen;
    if (rwEnd > vpdLength) rwEnd = vpdLength;
    head = vpd_read_entries(vpd, off + 3, rwEnd, head);
  }
  return head;
}

uint8_t pci_get_revision(const unsigned char* config) {
  return config[8];
}

// Offset of the capability with the given ID, 0 when absent.
static unsigned find_cap(const unsigned char* config, uint8_t id) {
  if (!(config[6] & PCI_STATUS_CAP_LIST)) return 0;
  // The two low bits of a capability pointer are reserved and are masked off.
  unsigned ptr = config[0x34] & 0xFC;
  // The standard space after the 64-byte header has room for (256 - 64) / 4 = 48 aligned
  // capabilities; the hop limit ends a list that loops.
  for (int hops = 0; ptr != 0 && ptr + 1 < PCI_CONFIG_LEN && hops < 48; hops++) {
    if (config[ptr] == id) return ptr;
    ptr = config[ptr + 1] & 0xFC;
  }
  return 0;
}

// Sets bit ID - 1 for each capability found, so PCI Express (0x10) becomes bit 15, the bit
// get_pci_type tests.
uint32_t pci_get_caps(const unsigned char* config) {
  uint32_t mask = 0;
  if (!(config[6] & PCI_STATUS_CAP_LIST)) return 0;
  unsigned ptr = config[0x34] & 0xFC;
  for (int hops = 0; ptr != 0 && ptr + 1 < PCI_CONFIG_LEN && hops < 48; hops++) {
    uint8_t id = config[ptr];
    // IDs outside 1 to 32 have no bit in the mask; the test also keeps the shift below 32.
    if (id >= 1 && id <= 32) mask |= 1u << (id - 1);
    ptr = config[ptr + 1] & 0xFC;
  }
  return mask;
}

// Returns a width code, not a lane count; 2 stands for no PCI Express capability or an unlisted
// width.
uint8_t pci_get_lnkwidth(const unsigned char* config) {
  unsigned cap = find_cap(config, PCI_CAP_ID_EXP);
  if (cap == 0 || cap + 0x12 >= PCI_CONFIG_LEN) return 2;
  // The upper half of the link status register's low byte holds width bits: 0x43 gives 4, so the
  // result is 8.
  switch (config[cap + 0x12] >> 4) {
    case 1: return 6;
    case 2: return 7;
    case 4: return 8;
    case 8: return 9;
    case 12: return 10;
    default: return 2;
  }
}

// Takes the top byte of the 24-bit class word: 0x020000 gives 0x02.
uint8_t get_pci_class(uint32_t classWord) {
  return (uint8_t)((classWord >> 16) & 0xFF);
}

int get_pci_type(const pci_node_t* node) {
  return (node->caps & (1u << (PCI_CAP_ID_EXP - 1))) ? 6 : 2;
}

// The function number is not compared, so all functions of a card resolve to the same slot.
static const pci_slot_t* slot_of(const pci_node_t* node) {
  if (slots == NULL || node == NULL) return NULL;
  for (int i = 0; i < slotcount; i++) {
    const pci_slot_t* s = slots[i];
    if (s != NULL && s->domain == node->domain && s->bus == node->bus && s->device == node->device)
      return s;
  }
  return NULL;
}

// Subtracting 2 brings the SMBIOS width onto the scale of pci_get_lnkwidth: 10, which is x4,
// becomes 8.
int get_pci_width(const pci_node_t* node) {
  const pci_slot_t* s = slot_of(node);
  return s != NULL ? s->width - 2 : 2;
}

int get_pci_slot(const pci_node_t* node) {
  const pci_slot_t* s = slot_of(node);
  return s != NULL ? s->number : 0;
}

// Does not use slot_of, because that stops at the first record for the address, while a later one
// may have the higher type. The test is strict: 164 gives 0, 165 gives 2.
int get_pci_extended_info(const pci_node_t* node) {
  if (slots == NULL || node == NULL) return 0;
  for (int i = 0; i < slotcount; i++) {
    const pci_slot_t* s = slots[i];
    if (s != NULL && s->domain == node->domain && s->bus == node->bus &&
        s->device == node->device && s->type > 164)
      return 2;
  }
  return 0;
}

pci_vendor_t* vendor_find(uint16_t vendorId) {
  for (pci_vendor_t* v = vendor_root; v != NULL; v = v->next)
    if (v->vendor_id == vendorId) return v;
  return NULL;
}

pci_device_id_t* device_find(uint16_t vendorId, uint16_t deviceId) {
  for (pci_device_id_t* d = device_root; d != NULL; d = d->next)
    if (d->vendor_id == vendorId && d->device_id == deviceId) return d;
  return NULL;
}

pci_subsystem_t* subsystem_find(uint16_t vendorId, uint16_t deviceId, uint16_t subVendorId,
                                uint16_t subDeviceId) {
  for (pci_subsystem_t* s = subsystem_root; s != NULL; s = s->next)
    if (s->vendor_id == vendorId && s->device_id == deviceId && s->subvendor_id == subVendorId &&
        s->subdevice_id == subDeviceId)
      return s;
  return NULL;
}

static pci_class_t* class_find(uint32_t classCode) {
  for (pci_class_t* c = class_root; c != NULL; c = c->next)
    if (c->class_code == classCode) return c;
  return NULL;
}

// The text belongs to the list entry; it is NULL for an unknown vendor or one not yet named.
char* get_vname(uint16_t vendorId) {
  pci_vendor_t* v = vendor_find(vendorId);
  return v != NULL ? v->name : NULL;
}

// Appends entry at the tail of the list that starts at head.
#define LIST_APPEND(type, head, entry)            \
  do {                                            \
    if ((head) == NULL) {                         \
      (head) = (entry);                           \
    } else {                                      \
      type* t_ = (head);                          \
      while (t_->next != NULL) t_ = t_->next;     \
      t_->next = (entry);                         \
    }                                             \
  } while (0)

// Returns the existing entry or appends a nameless one, so each ID appears once and nodes can
// share it. NULL means that memory ran out.
pci_vendor_t* vendor_search(uint16_t vendorId) {
  pci_vendor_t* v = vendor_find(vendorId);
  if (v != NULL) return v;
  v = calloc(1, sizeof *v);
  if (v == NULL) return NULL;
  v->vendor_id = vendorId;
  LIST_APPEND(pci_vendor_t, vendor_root, v);
  return v;
}

pci_device_id_t* device_search(uint16_t vendorId, uint16_t deviceId) {
  pci_device_id_t* d = device_find(vendorId, deviceId);
  if (d != NULL) return d;
  d = calloc(1, sizeof *d);
  if (d == NULL) return NULL;
  d->vendor_id = vendorId;
  d->device_id = deviceId;
  LIST_APPEND(pci_device_id_t, device_root, d);
  return d;
}

pci_subsystem_t* subsystem_search(uint16_t vendorId, uint16_t deviceId, uint16_t subVendorId,
                                  uint16_t subDeviceId) {
  // Both IDs zero means that the function reports no subsystem, so no entry is made.
  if (subVendorId == 0 && subDeviceId == 0) return NULL;
  pci_subsystem_t* s = subsystem_find(vendorId, deviceId, subVendorId, subDeviceId);
  if (s != NULL) return s;
  s = calloc(1, sizeof *s);
  if (s == NULL) return NULL;
  s->vendor_id = vendorId;
  s->device_id = deviceId;
  s->subvendor_id = subVendorId;
  s->subdevice_id = subDeviceId;
  LIST_APPEND(pci_subsystem_t, subsystem_root, s);
  return s;
}

pci_class_t* class_search(uint32_t classCode) {
  pci_class_t* c = class_find(classCode);
  if (c != NULL) return c;
  c = calloc(1, sizeof *c);
  if (c == NULL) return NULL;
  c->class_code = classCode;
  LIST_APPEND(pci_class_t, class_root, c);
  return c;
}

// Lower case only, which keeps the "C" that starts a class line from counting as a digit.
static int is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Stops at the first other character, including the terminator, so a short line is not read past
// its end.
static int hex_run(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!is_hex(s[i])) return 0;
  return 1;
}

// Copies the digits out first, because strtoul would otherwise run on into any hex characters that
// follow.
static unsigned hex_value(const char* s, size_t n) {
  char tmp[9] = {0};
  memcpy(tmp, s, n < 8 ? n : 8);
  return (unsigned)strtoul(tmp, NULL, 16);
}

// A name text from column col of the line, at most max characters.
static char* name_at(const char* line, size_t col, size_t max) {
  size_t len = strlen(line);
  const char* from = col < len ? line + col : "";
  size_t n = strlen(from);
  if (n > max) n = max;
  char* name = malloc(n + 1);
  if (name == NULL) return NULL;
  memcpy(name, from, n);
  name[n] = '\0';
  return name;
}

// The first name wins: a repeated ID or a second run of scan_hw_ids leaves it unchanged.
static void set_name(char** slot, const char* line, size_t col, size_t max) {
  if (*slot == NULL) *slot = name_at(line, col, max);
}

// Reads one line of at most 255 characters without its newline; the rest
// of a longer line is skipped. Returns 0 at the end of the file.
static int read_line(FILE* f, char* line, size_t size) {
  if (fgets(line, (int)size, f) == NULL) return 0;
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\n') {
    line[len - 1] = '\0';
  } else {
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') {
    }
  }
  return 1;
}

// Reads the ID file once from top to bottom, keeping the current vendor, device, class and
// subclass as context for the indented lines below them. Without a readable file the names stay
// NULL.
void scan_hw_ids(void) {
  FILE* f = NULL;
  char hp[PATH_MAX];
  for (int i = 0; pci_ids[i] != NULL && f == NULL; i++) {
    if (host_path(pci_ids[i], hp) != NULL) f = fopen(hp, "r");
  }
  if (f == NULL) return;

  char line[PATH_BUF];
  int inClasses = 0;
  unsigned curClass = 0, curSub = 0;
  char className[80] = "";
  pci_vendor_t* vendor = NULL;
  pci_device_id_t* device = NULL;
  int haveVendor = 0, haveDevice = 0;
  unsigned vendorId = 0, deviceId = 0;
  while (read_line(f, line, sizeof line)) {
    // A class line switches the parser for good, so this relies on the classes coming after all
    // vendors, as in pci.ids.
    if (line[0] == 'C' && line[1] == ' ' && hex_run(line + 2, 2)) {
      inClasses = 1;
      curClass = hex_value(line + 2, 2);
      copy_text(className, sizeof className, strlen(line) > 6 ? line + 6 : "");
      continue;
    }
    if (inClasses) {
      if (line[0] == '\t' && line[1] == '\t' && hex_run(line + 2, 2)) {
        // Joins the three levels: class 0c, subclass 03, interface 30 give 0x0c0330.
        unsigned code = (curClass << 16) | (curSub << 8) | hex_value(line + 2, 2);
        pci_class_t* c = class_find(code);
        if (c != NULL) set_name(&c->progif_name, line, 6, 79);
      } else if (line[0] == '\t' && hex_run(line + 1, 2)) {
        curSub = hex_value(line + 1, 2);
        // Several entries may differ only in their interface byte, so the whole list is checked:
        // 0x0c0320 and 0x0c0330 both match 0x0c03.
        for (pci_class_t* c = class_root; c != NULL; c = c->next) {
          if ((c->class_code >> 8) == ((curClass << 8) | curSub)) {
            set_name(&c->subclass_name, line, 5, 79);
            // className is overwritten at the next class line, so each entry needs its own copy.
            if (c->class_name == NULL) c->class_name = strdup(className);
          }
        }
      }
      continue;
    }
    if (hex_run(line, 4)) {
      vendorId = hex_value(line, 4);
      haveVendor = 1;
      // Forgets the previous vendor's device, so that a subsystem line cannot attach to it.
      haveDevice = 0;
      vendor = vendor_find((uint16_t)vendorId);
      if (vendor != NULL) set_name(&vendor->name, line, 6, 255);
    } else if (haveVendor && line[0] == '\t' && line[1] == '\t' && hex_run(line + 2, 4) &&
               line[6] == ' ' && hex_run(line + 7, 4)) {
      if (!haveDevice) continue;
      pci_subsystem_t* s = subsystem_find((uint16_t)vendorId, (uint16_t)deviceId,
                                          (uint16_t)hex_value(line + 2, 4),
                                          (uint16_t)hex_value(line + 7, 4));
      // Two tabs, two four-digit IDs with a space between and two more spaces put the name in
      // column 13.
      if (s != NULL) set_name(&s->name, line, 13, 255);
    } else if (haveVendor && line[0] == '\t' && hex_run(line + 1, 4)) {
      deviceId = hex_value(line + 1, 4);
      haveDevice = 1;
      device = device_find((uint16_t)vendorId, (uint16_t)deviceId);
      if (device != NULL) set_name(&device->name, line, 7, 255);
    }
  }
  fclose(f);
}

bool is_VQ(uint16_t vendorId) {
  for (size_t i = 0; i < sizeof vq_vendor_ids / sizeof vq_vendor_ids[0]; i++)
    if (vq_vendor_ids[i] == vendorId) return true;
  return false;
}

// Follows the link at path, or at path/device if that fails, and returns its last component
// starting with a digit: "../0000:3b:00.0/net/eth0" gives "0000:3b:00.0". NULL means that neither
// link could be read. The caller frees the text.
char* getPCISlotString(const char* path) {
  char hp[PATH_MAX], target[254], p[PATH_BUF];
  if (path == NULL) return NULL;
  ssize_t len = -1;
  if (host_path(path, hp) != NULL) len = readlink(hp, target, 253);
  if (len < 0) {
    bufprep(p, path);
    Str_Strcat(p, "/device", sizeof p);
    if (host_path(p, hp) != NULL) len = readlink(hp, target, 253);
  }
  if (len < 0) return NULL;
  // readlink does not terminate its result; reading at most 253 bytes leaves room for this.
  target[len] = '\0';
  for (;;) {
    char* slash = strrchr(target, '/');
    char* comp = slash != NULL ? slash + 1 : target;
    if (isdigit((unsigned char)comp[0])) return strdup(comp);
    if (slash == NULL) break;
    *slash = '\0';
  }
  return strdup("NotAvailable");
}

// Returns the 1-based position of the matching entry in the sorted slot directory, not the slot's
// own name, and 0 if there is none. If several match, the last one counts.
int get_pcislot(const char* address) {
  char hp[PATH_MAX];
  struct dirent** list = NULL;
  if (address == NULL || host_path("/sys/bus/pci/slots/", hp) == NULL) return 0;
  int n = scandir(hp, &list, file_select, alphasort);
  if (n < 0) return 0;
  int position = 0;
  for (int i = 0; i < n; i++) {
    char p[PATH_BUF], text[81];
    bufprep(p, "/sys/bus/pci/slots/");
    Str_Strcat(p, list[i]->d_name, sizeof p);
    Str_Strcat(p, "/address", sizeof p);
    free(list[i]);
    int fd = host_path(p, hp) != NULL ? open(hp, O_RDONLY) : -1;
    if (fd < 0) continue;
    ssize_t got = read(fd, text, 80);
    close(fd);
    // With a single byte read, the comparison below would cover no characters and match any
    // address.
    if (got < 2) continue;
    // Leaves out the trailing newline, so "0000:3b:00" matches as a prefix of "0000:3b:00.0" and
    // of the card's other functions.
    if (strncmp(address, text, (size_t)got - 1) == 0) position = i + 1;
  }
  free(list);
  return position;
}
