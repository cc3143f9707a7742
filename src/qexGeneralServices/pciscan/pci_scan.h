// PCI scanning library: a tree of the host's PCI functions read from sysfs,
// with de-duplicated vendor, device, subsystem and class lists named from
// pci.ids, VPD decoding, capability and link-width decoding of the
// configuration header, and lookups in the PCI slot directory.
#ifndef QEX_PCI_SCAN_H
#define QEX_PCI_SCAN_H

#include <dirent.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Room for an address such as "0000:3b:00.0", 12 characters, and its terminator.
#define PCI_NAME_LEN 16
// Buffers passed to the configuration decoders must have at least this many bytes, since they
// index up to this limit without a length argument.
#define PCI_CONFIG_LEN 256

// Entries of this and the next three types are shared by nodes and stay in their global lists when
// a node is destroyed. Names are heap copies, NULL until scan_hw_ids finds the ID.
typedef struct pci_vendor {
  uint16_t vendor_id;
  char* name;
  struct pci_vendor* next;
} pci_vendor_t;

typedef struct pci_device_id {
  uint16_t vendor_id;
  uint16_t device_id;
  char* name;
  struct pci_device_id* next;
} pci_device_id_t;

typedef struct pci_subsystem {
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t subvendor_id;
  uint16_t subdevice_id;
  char* name;
  struct pci_subsystem* next;
} pci_subsystem_t;

typedef struct pci_class {
  uint32_t class_code;  // class, subclass, programming interface
  char* progif_name;
  char* subclass_name;
  char* class_name;
  struct pci_class* next;
} pci_class_t;

// One VPD entry; keyword is two characters and a terminator. The value is terminated too but may
// hold binary bytes, so string functions can stop early.
typedef struct vpd_tag {
  char keyword[3];
  char* value;
  struct vpd_tag* next;
  struct vpd_tag* prev;
} vpd_tag_t;

// Owns its config, vpd_name and vpd_tags; vendor, dev, subsystem and pclass only point into the
// global lists.
typedef struct pci_node {
  char name[PCI_NAME_LEN];
  uint16_t domain;
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t subvendor_id;
  uint16_t subdevice_id;
  uint32_t class_word;
  uint32_t caps;
  uint8_t revision;
  // A code from pci_get_lnkwidth; 0 if the configuration was not read.
  uint8_t lnkwidth;
  // NULL unless at least PCI_CONFIG_LEN bytes could be read.
  unsigned char* config;
  pci_vendor_t* vendor;
  pci_device_id_t* dev;
  // NULL when both subsystem IDs are 0.
  pci_subsystem_t* subsystem;
  pci_class_t* pclass;
  // NULL once fill_pci_node returns; the decoded parts are in the next two fields.
  unsigned char* vpd;
  char* vpd_name;
  vpd_tag_t* vpd_tags;
  uint16_t irq;
  struct pci_node* next;
  struct pci_node* prev;
  struct pci_node* child;
  // Set on the first sibling only.
  struct pci_node* parent;
} pci_node_t;

// A slot record: domain, bus, device, slot type, SMBIOS data-bus width,
// current usage, slot length, slot number (the numbers the lookups use).
typedef struct pci_slot {
  // Compared with a node's domain, bus and device to find its slot.
  int domain;
  int bus;
  int device;
  int type;
  int width;
  int usage;
  int length;
  int number;
} pci_slot_t;

extern pci_node_t* pci_root;
extern pci_vendor_t* vendor_root;
extern pci_device_id_t* device_root;
extern pci_subsystem_t* subsystem_root;
extern pci_class_t* class_root;
extern const char* const pci_ids[];
extern pci_slot_t** slots;
extern int slotcount;

int pci_dev_filter(const struct dirent* entry);
pci_node_t* pci_node_create(void);
int pci_node_scan(pci_node_t* node, const char* dir);
// Also adds missing entries to the global ID lists.
void fill_pci_node(pci_node_t* node, const char* path);
pci_node_t* pci_node_find(pci_node_t* node, uint8_t bus, uint8_t device, uint8_t function);
void pci_node_destroy(pci_node_t* node);
void vpd_node_destroy(vpd_tag_t* tag);
void pci_free_vpdtags(vpd_tag_t* tag);

pci_node_t* PciGetnode(uint8_t bus, uint8_t device, uint8_t function);
pci_node_t* PciGetnode_str(const char* text);
// This and the next two return text owned by the node, which ends with pci_node_destroy.
char* PciGetVPDProductName(pci_node_t* node);
char* PciGetVPDataProductName(pci_node_t* node);
char* PciGetVPDtag(pci_node_t* node, const char* keyword);

// vpd points at a buffer of vpdLength bytes (the VPD as read).
char* pci_get_vpdname(const unsigned char* vpd, size_t vpdLength);
vpd_tag_t* pci_get_vpdtags(const unsigned char* vpd, size_t vpdLength);

uint8_t pci_get_revision(const unsigned char* config);
uint32_t pci_get_caps(const unsigned char* config);
uint8_t pci_get_lnkwidth(const unsigned char* config);
uint8_t get_pci_class(uint32_t classWord);
// Needs a non-null node, unlike the three slot lookups below.
int get_pci_type(const pci_node_t* node);
int get_pci_width(const pci_node_t* node);
int get_pci_slot(const pci_node_t* node);
int get_pci_extended_info(const pci_node_t* node);

// The find functions only look; the search functions add a missing entry.
pci_vendor_t* vendor_find(uint16_t vendorId);
pci_device_id_t* device_find(uint16_t vendorId, uint16_t deviceId);
pci_subsystem_t* subsystem_find(uint16_t vendorId, uint16_t deviceId, uint16_t subVendorId,
                                uint16_t subDeviceId);
char* get_vname(uint16_t vendorId);
pci_vendor_t* vendor_search(uint16_t vendorId);
pci_device_id_t* device_search(uint16_t vendorId, uint16_t deviceId);
pci_subsystem_t* subsystem_search(uint16_t vendorId, uint16_t deviceId, uint16_t subVendorId,
                                  uint16_t subDeviceId);
pci_class_t* class_search(uint32_t classCode);

void scan_hw_ids(void);
void bufprep(char* dst, const char* src);
bool is_VQ(uint16_t vendorId);
char* getPCISlotString(const char* path);
int get_pcislot(const char* address);

#ifdef __cplusplus
}
#endif

#endif
