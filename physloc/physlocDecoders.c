/*
 * physlocDecoders.c: the class decoders, 64-bit code to record. They fill
 * the record field by field and stop at the first failure; physloc_decode
 * resets the record and checks the kind mask before calling them.
 */
#include "physlocInternal.h"

/* Reads a location code into a record with one function per class: the high nibble of byte 0 picks
   the function, the low nibble the kind within it. Rack and U position are copied first, then
   bytes 5 to 7 are read as the kind demands. Where a kind belongs to a CPU, the socket usually
   comes from a table keyed by hub and hublet, and a socket found elsewhere in the code or in
   another table has to agree with it. Fields, often the type too, are set before they are checked,
   so a record is meaningful only after PHYSLOC_SUCCESS. */
typedef unsigned long long code_t;

/* B and NIBBLE read a variable named v from the surrounding scope, so a function that uses them
   must call its code parameter v. */
#define B(n) pl_byte(v, (n))
#define NIBBLE (B(0) & 0x0Fu)

/* Without with_node, hub and hublet keep their earlier values, 0xFF after the reset. Some kinds of
   those classes use byte 2 for something else, such as the zone selector in platform(). */
static void copy_position(code_t v, __physloc_data_t* d, int with_node) {
  d->rack = B(4);
  d->u_position = B(3);
  if (with_node) {
    d->hub = B(1);
    d->hublet = B(2);
  }
}

/* Socket of the code's hub and hublet; none → fail. */
static int socket_from_table(code_t v, __physloc_data_t* d) {
  const pl_socket_row* row = pl_socket_by_hub(B(1), B(2));
  if (!row) return 0;
  d->socket = row->socket;
  return 1;
}

/* Returns from the calling function on failure, and needs u_position to be filled by copy_position
   beforehand. */
#define CHECK_U(d)                                                       \
  do {                                                                   \
    if (!pl_u_valid((d)->u_position)) return PHYSLOC_INVALID_U_POSITION; \
  } while (0)

static physloc_rtn_t geoid(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 1);
  CHECK_U(d);
  if (!socket_from_table(v, d)) return PHYSLOC_INVALID_PHYSLOC;
  switch (NIBBLE) {
    case 0x2: d->type = T_NODE; return PHYSLOC_SUCCESS;
    case 0x3: d->type = T_ROUTER; return PHYSLOC_SUCCESS;
    case 0x5: {
      d->type = T_IO_SLOT;
      d->slot = B(6);
#if PL_LAYOUT1
      const pl_slot_row* row = physloc_find_io_slot(d->slot, d->socket, PL_NONE);
#else
      /* The lookup uses the slot number alone here, so the comparison with d->socket below is what
         ties the slot to the code's hub and hublet. */
      const pl_slot_row* row = physloc_find_io_slot(d->slot, PL_NONE, PL_NONE);
#endif
      if (!row) return PHYSLOC_INVALID_SLOT;
      if (row->socket != d->socket) return PHYSLOC_INVALID_PHYSLOC;
#if !PL_LAYOUT1
      d->instance = B(5);
#endif
      return PHYSLOC_SUCCESS;
    }
    case 0x6:
    case 0x8: {
      /* Threads and cores share one layout: byte 6 is the core, the high nibble of byte 5 the
         instance and its low nibble the socket. Byte 5 = 0x12 means instance 1 on socket 2, which
         is accepted only for a thread and only if the hub and hublet also lead to socket 2. */
      int thread = NIBBLE == 0x6;
      d->type = thread ? T_CPU_THREAD : T_CPU_CORE;
      /* Keeps the table's socket, since d->socket is about to be replaced by the one written in
         the code. */
      uint8_t table_socket = d->socket;
      d->core = B(6);
      d->instance = (uint8_t)(B(5) >> 4);
      d->socket = (uint8_t)(B(5) & 0x0F);
      if (d->socket != table_socket) return PHYSLOC_INVALID_CPU_SOCKET;
      if (d->core >= 32) return PHYSLOC_INVALID_CPU_CORE;
      /* A thread is 0 or 1; a core has no thread number, so its nibble must be 0. */
      if (thread ? d->instance > 1 : d->instance != 0) return PHYSLOC_INVALID_INSTANCE;
      return PHYSLOC_SUCCESS;
    }
    case 0x7: {
      d->type = T_CPU;
      uint8_t table_socket = d->socket;
      d->socket = B(5);
      if (d->socket != table_socket) return PHYSLOC_INVALID_CPU_SOCKET;
      return PHYSLOC_SUCCESS;
    }
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t cpu(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 1);
  /* The socket is checked before the U position here, the reverse of geoid(), and has its own
     result code. A code wrong in both respects therefore reports the socket. */
  if (!socket_from_table(v, d)) return PHYSLOC_INVALID_CPU_SOCKET;
  CHECK_U(d);
  switch (NIBBLE) {
    case 0x4:
      d->link = B(5);
      /* Byte 6 separates the two link kinds, and the limit on the link number depends on it: UPI
         links run 0 to 5 in layout 1 and 0 to 2 in layout 2, PCIe links 0 to 3. */
      if (B(6) == 0) {
        d->type = T_UPI;
        if (d->link > (PL_LAYOUT1 ? 5 : 2)) return PHYSLOC_INVALID_LINK;
#if PL_LAYOUT1
        /* The external connector is stored in instance for upi_to_connector, which builds the
           connector's code from it. A link without a table row is still a valid link, and instance
           then stays as it was. */
        const pl_upi_row* upi = pl_upi_by_link(d->socket, d->link);
        if (upi) d->instance = upi->connector;
#endif
      } else if (B(6) == 1) {
        d->type = T_PCIE_LINK;
        if (d->link > 3) return PHYSLOC_INVALID_LINK;
      } else {
        return PHYSLOC_INVALID_INSTANCE;
      }
      return PHYSLOC_SUCCESS;
    case 0x6: d->type = T_UNCORE; return PHYSLOC_SUCCESS;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

/* Looks at neither the hub and hublet bytes nor bytes 5 to 7, so only the kind mask tested by
   physloc_decode can refuse a stray value there. */
static physloc_rtn_t pdh(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 0);
  CHECK_U(d);
  switch (NIBBLE) {
    case 0x2: d->type = T_ROM; return PHYSLOC_SUCCESS;
    case 0x3: d->type = T_SRAM; return PHYSLOC_SUCCESS;
    case 0x4: d->type = T_NVM; return PHYSLOC_SUCCESS;
    case 0x8: d->type = T_TPM; return PHYSLOC_SUCCESS;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t power(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 0);
  CHECK_U(d);
  switch (NIBBLE) {
    case 0x4:
      d->slot = B(5);
      /* Byte 6 tells the two supply groups apart, and each has its own range: slots 0 and 1 for
         the RMC, 0 to 3 otherwise. */
      if (B(6) == 0) {
        d->type = T_RMC_PSU;
        if (d->slot > 1) return PHYSLOC_INVALID_SLOT;
      } else if (B(6) == 1) {
        d->type = T_PSU;
        if (d->slot > 3) return PHYSLOC_INVALID_SLOT;
      } else {
        return PHYSLOC_INVALID_INSTANCE;
      }
      return PHYSLOC_SUCCESS;
    case 0x5: {
      d->type = T_VRM;
      /* The VRM number is 16 bits wide with the low byte first: byte 6 = 0x34 and byte 7 = 0x01
         give 0x0134. */
      d->vrm_id = (uint64_t)B(6) | ((uint64_t)B(7) << 8);
      const physloc_vrm_t* vrm = pl_find_vrm(d->vrm_id);
      if (!vrm) return PHYSLOC_INVALID_VRM;
      /* Keeps the index into physloc_vrm_board_codes in range; the table starts at T_KVPR_BOARD,
         so a motherboard VRM uses entry 1. The board code found there must then match byte 5,
         which ties the VRM to its board. */
      if (vrm->board < T_KVPR_BOARD || vrm->board > T_BASE_IO) return PHYSLOC_INVALID_INSTANCE;
      d->instance = physloc_vrm_board_codes[vrm->board - T_KVPR_BOARD];
      if (B(5) != d->instance) return PHYSLOC_INVALID_INSTANCE;
      return PHYSLOC_SUCCESS;
    }
    case 0x0:
      d->type = T_POWER_ZONE;
      /* Byte 2 selects the zone kind instead of a hublet, and 0 is the only value accepted in this
         class. */
      if (B(2) != 0) return PHYSLOC_INVALID_PHYSLOC;
      d->instance = B(5);
      if (d->instance != 0) return PHYSLOC_INVALID_INSTANCE;
      return PHYSLOC_SUCCESS;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t fabric(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 1);
  CHECK_U(d);
#if !PL_LAYOUT1
  /* Layout 2 limits the fabric ASIC number for every fabric kind, whereas layout 1 does so only
     for hublets. */
  if (d->hub > 1) return PHYSLOC_INVALID_HUB;
#endif
  switch (NIBBLE) {
    case 0x0:
      d->type = T_HUBLET;
#if PL_LAYOUT1
      if (d->hub > 1) return PHYSLOC_INVALID_HUB;
#endif
      if (!socket_from_table(v, d)) return PHYSLOC_INVALID_PHYSLOC;
      return PHYSLOC_SUCCESS;
    case 0x2: d->type = T_KVPR; return PHYSLOC_SUCCESS;
    case 0x3: {
#if PL_LAYOUT1
      /* The three kinds share the connector numbers 1 to 8 and differ only in byte 6. */
      switch (B(6)) {
        case 0: d->type = T_EUPI; break;
        case 1: d->type = T_IUPI_TX; break;
        case 2: d->type = T_IUPI_RX; break;
        default: return PHYSLOC_INVALID_INSTANCE;
      }
      d->link = B(5);
      if (d->link < 1 || d->link > 8) return PHYSLOC_INVALID_LINK;
      const pl_upi_row* upi = pl_upi_by_connector(d->link);
      if (!upi) return PHYSLOC_INVALID_PHYSLOC;
      const pl_socket_row* row = pl_socket_row_of(upi->socket);
      if (!row) return PHYSLOC_INVALID_PHYSLOC;
      /* The hub and hublet copied from the code are replaced by those of the CPU socket the
         connector leads to. connector_to_upi depends on this when it turns the record into a CPU
         link. */
      d->socket = row->socket;
      d->hub = row->hub;
      d->hublet = row->hublet;
#else
      d->type = T_TESSAMIK;
      d->link = B(5);
      /* The no-connector value is refused before the lookup, so a table row that holds it cannot
         count as a match. */
      if (d->link == PL_FABRIC_NO_CONNECTOR || !pl_fabric_port_by_connector(d->link)) return PHYSLOC_INVALID_LINK;
#endif
      return PHYSLOC_SUCCESS;
    }
    case 0x4:
      d->type = T_KVPR_PORT;
      /* The low nibble is the quad and the high nibble the port, so 0x31 is port 3 of quad 1. The
         pair must exist in the fabric port table. */
      d->instance = (uint8_t)(B(5) & 0x0F);
      d->link = (uint8_t)(B(5) >> 4);
      if (!pl_fabric_port_by_pair(d->instance, d->link)) return PHYSLOC_INVALID_LINK;
      return PHYSLOC_SUCCESS;
    case 0x5:
      d->type = T_KVPR_UPI;
      d->link = B(5);
      if (d->link > 1) return PHYSLOC_INVALID_LINK;
      return PHYSLOC_SUCCESS;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

/* Byte 5 picks the kind of management port and byte 6 numbers it or, for the kinds of case 3,
   selects among them. The two ports of cases 0 and 1 have no number and require 0xFF there. */
static physloc_rtn_t platform_mgmt(code_t v, __physloc_data_t* d) {
  switch (B(5)) {
    case 0:
    case 1:
      d->type = B(5) == 0 ? T_MGMT_PORT1 : T_MGMT_PORT2;
      return B(6) == PL_NONE ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_PHYSLOC;
    case 2:
      d->type = T_RMC_LAN;
      d->instance = B(6);
      /* LAN ports count from 1, unlike most numbers in these codes, so 0 is refused. */
      return d->instance >= 1 && d->instance <= 24 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
    case 3:
      switch (B(6)) {
        case 0: d->type = T_RMC_STACK; return PHYSLOC_SUCCESS;
        case 1: d->type = T_RMC_WAN; return PHYSLOC_SUCCESS;
        case 2: d->type = T_RMC_AUX; return PHYSLOC_SUCCESS;
        default: return PHYSLOC_INVALID_PHYSLOC;
      }
#if PL_LAYOUT1
    case 4:
      d->type = T_CLOCK_CONNECTOR;
      d->instance = B(6);
      return d->instance <= 1 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
    case 5: d->type = T_ERMC_USB_PORT; return PHYSLOC_SUCCESS;
#endif
    default: return PHYSLOC_INVALID_PHYSLOC;
  }
}

static physloc_rtn_t platform(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 0);
  /* A rack has no U position, so it must be accepted before CHECK_U, which would refuse a byte 3
     outside the valid range. */
  if (NIBBLE == 0x1) {
    d->type = T_RACK;
    return PHYSLOC_SUCCESS;
  }
  CHECK_U(d);
  switch (NIBBLE) {
    case 0x0:
      d->instance = B(5);
      /* Byte 2 chooses between the two fan zones, and byte 5 must be 0 for both. */
      if (B(2) == 0) d->type = T_CHASSIS_FANS_ZONE;
      else if (B(2) == 1) d->type = T_KVPR_FANS_ZONE;
      else return PHYSLOC_INVALID_PHYSLOC;
      return d->instance == 0 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
    case 0x2:
      if (B(5) == 0) d->type = T_RMC;
      else if (B(5) == 1) d->type = T_CHASSIS;
      else return PHYSLOC_INVALID_PHYSLOC;
      return PHYSLOC_SUCCESS;
    case 0x3:
      d->type = T_CHASSIS_FAN;
      d->slot = B(5);
      /* The fan number is kept in slot, yet a number above 7 is reported as an invalid instance. */
      return d->slot <= 7 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
    case 0x4:
      d->type = T_KVPR_FAN;
      d->slot = B(5);
      return d->slot <= 1 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
    case 0x5: d->type = T_FRONT_PANEL; return PHYSLOC_SUCCESS;
    case 0x6: d->type = T_RMC_SP; return PHYSLOC_SUCCESS;
    case 0x7: d->type = T_LPM; return PHYSLOC_SUCCESS;
    case 0x9:
      /* These codes do not follow the order of the type numbers: the BMC board is 3 and the base
         I/O board 4, while their types run the other way round. The type therefore cannot be
         computed from byte 5. */
      switch (B(5)) {
        case 0: d->type = T_KVPR_BOARD; return PHYSLOC_SUCCESS;
        case 1: d->type = T_MOTHERBOARD; return PHYSLOC_SUCCESS;
        case 2: d->type = T_POWER_BOARD; return PHYSLOC_SUCCESS;
        case 3: d->type = T_BMC_BOARD; return PHYSLOC_SUCCESS;
        case 4: d->type = T_BASE_IO; return PHYSLOC_SUCCESS;
#if PL_LAYOUT1
        case 5:
          d->type = T_STORAGE_BACKPLANE;
          d->instance = B(6);
          return PHYSLOC_SUCCESS;
#endif
        default: return PHYSLOC_INVALID_PHYSLOC;
      }
#if PL_LAYOUT1
    case 0xB: d->type = T_RTC_BATTERY; return PHYSLOC_SUCCESS;
    case 0xC:
      switch (B(5)) {
        case 1: d->type = T_REAR_TOP_COVER; break;
        case 2: d->type = T_FRONT_TOP_COVER; break;
        case 3: d->type = T_BMC_REMOVED; break;
        default: return PHYSLOC_INVALID_PHYSLOC;
      }
      /* instance keeps the raw selector 1 to 3, alongside the type derived from it. */
      d->instance = B(5);
      return PHYSLOC_SUCCESS;
#endif
    case 0xD: return platform_mgmt(v, d);
    default: return PHYSLOC_INVALID_PHYSLOC;
  }
}

static physloc_rtn_t memory(code_t v, __physloc_data_t* d) {
  copy_position(v, d, 1);
  CHECK_U(d);
  if (!socket_from_table(v, d)) return PHYSLOC_INVALID_PHYSLOC;
  switch (NIBBLE) {
    case 0x4: {
      d->type = T_DIMM;
      d->dimm_group = B(6);
      if (d->dimm_group > 1) return PHYSLOC_INVALID_DIMM_GROUP;
      /* Byte 5 alone identifies the DIMM; its row supplies controller and channel, which the code
         does not carry. The row's socket must be the one that hub and hublet lead to. */
      const pl_dimm_row* dimm = physloc_find_dimm(PL_NONE, PL_NONE, PL_NONE, B(5));
      if (!dimm || dimm->socket != d->socket) return PHYSLOC_INVALID_PHYSLOC;
      d->instance = dimm->controller;
      d->slot = dimm->channel;
#if PL_LAYOUT1
      d->link = B(5);
#endif
      return PHYSLOC_SUCCESS;
    }
    case 0x1:
      d->type = T_MEM_CONTROLLER;
      d->instance = B(5);
      return PHYSLOC_SUCCESS;
    case 0x9:
      d->type = T_MEM_CHANNEL;
      d->instance = B(5);
      d->slot = B(6);
      /* PL_NONE marks an open key in calls to physloc_find_dimm, so it is refused first; otherwise
         a controller or channel byte of 0xFF could match any row of the socket. */
      if (d->instance == PL_NONE || d->slot == PL_NONE ||
          !physloc_find_dimm(d->socket, d->instance, d->slot, PL_NONE))
        return PHYSLOC_INVALID_PHYSLOC;
      return PHYSLOC_SUCCESS;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t io_drive(code_t v, __physloc_data_t* d) {
#if PL_LAYOUT1
  d->hub = B(1);
  d->hublet = B(2);
  if (!socket_from_table(v, d)) return PHYSLOC_INVALID_PHYSLOC;
  /* 0xFD and 0xFE in byte 5 are markers, and byte 6 then fills both slot and instance. Any other
     value is the bay number, with byte 6 as instance: 0x02 and 0x05 give bay 2, instance 5. */
  if (B(5) == 0xFD || B(5) == 0xFE) {
    d->type = B(5) == 0xFD ? T_DVD : T_EXTERNAL_DRIVE;
    d->slot = B(6);
    d->instance = B(6);
  } else {
    d->type = T_DRIVE_BAY;
    d->slot = B(5);
    d->instance = B(6);
  }
  return PHYSLOC_SUCCESS;
#else
  /* Only the external drive is tied to a CPU in this layout: its I/O slot must sit on the socket
     that hub and hublet name. The other drives leave hub, hublet and socket unset. */
  if (B(5) == 0xFE) {
    d->type = T_EXTERNAL_DRIVE;
    const pl_socket_row* node = pl_socket_by_hub(B(1), B(2));
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
    const pl_slot_row* slot = physloc_find_io_slot(B(6), PL_NONE, PL_NONE);
    if (!slot) return PHYSLOC_INVALID_SLOT;
    if (slot->socket != node->socket) return PHYSLOC_INVALID_CPU_SOCKET;
    d->hub = node->hub;
    d->hublet = node->hublet;
    d->socket = node->socket;
    d->slot = B(6);
    d->instance = B(6);
    return PHYSLOC_SUCCESS;
  }
  d->slot = B(5);
  /* Byte 6 is the drive kind and sets the range of the slot: 0 to 3, 0 to 1, or just 0 for the
     DVD. */
  switch (B(6)) {
    case 0: d->type = T_DRIVE_SLOT; return d->slot <= 3 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_SLOT;
    case 1: d->type = T_DRIVE_SLOT_1_8; return d->slot <= 1 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_SLOT;
    case 2: d->type = T_DVD; return d->slot == 0 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_SLOT;
    default: return PHYSLOC_INVALID_PHYSLOC;
  }
#endif
}

/* Four kinds share this nibble and are told apart by how many of bytes 5 to 7 are given, so the
   tests must run from none to all. Bytes 5 to 7 of FF FF FF are the PCH, 01 FF FF an IIO, 01 00 FF
   a root complex, and 01 05 02 root port 2 of slot 5 on socket 1. */
static physloc_rtn_t io_pch(code_t v, __physloc_data_t* d) {
  if (B(5) == PL_NONE && B(6) == PL_NONE && B(7) == PL_NONE) {
    d->type = T_PCH;
    /* The PCH belongs to no socket, so hub and hublet must be 0xFF as well. */
    return B(1) == PL_NONE && B(2) == PL_NONE ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_PHYSLOC;
  }
  d->hub = B(1);
  d->hublet = B(2);
  if (!socket_from_table(v, d)) return PHYSLOC_INVALID_PHYSLOC;
  if (B(6) == PL_NONE && B(7) == PL_NONE) {
    d->type = T_IIO;
    return PHYSLOC_SUCCESS;
  }
  if (B(7) == PL_NONE) {
    d->type = T_ROOT_COMPLEX;
    d->instance = B(6);
    return d->instance == 0 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
  }
  d->type = T_ROOT_PORT;
  d->slot = B(6);
  d->instance = B(7);
  /* A root port names its socket twice, and byte 5 must agree with the table's answer for hub and
     hublet. The slot row must then confirm both the root port and the socket. */
  if (B(5) != d->socket) return PHYSLOC_INVALID_PHYSLOC;
  const pl_slot_row* row = physloc_find_io_slot(d->slot, d->socket, d->instance);
  if (!row || row->root_port != d->instance || row->socket != d->socket) return PHYSLOC_INVALID_PHYSLOC;
  return PHYSLOC_SUCCESS;
}

static physloc_rtn_t io(code_t v, __physloc_data_t* d) {
  /* hub and hublet are not copied here; io_drive and io_pch read them for the kinds that belong to
     a socket. */
  copy_position(v, d, 0);
  CHECK_U(d);
  switch (NIBBLE) {
    case 0x4:
      d->type = T_PCIE_RISER;
      d->slot = B(5);
      return d->slot <= 3 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_SLOT;
    case 0x6: return io_drive(v, d);
    case 0x8:
      d->type = T_CHASSIS_LAN;
      if (B(5) > (PL_LAYOUT1 ? 1 : 3)) return PHYSLOC_INVALID_PHYSLOC;
      d->instance = B(5);
      return PHYSLOC_SUCCESS;
    case 0x9:
      switch (B(5)) {
        case 0:
          d->type = T_CHASSIS_USB;
          d->instance = B(6);
          return d->instance <= 3 ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_INSTANCE;
        case 1:
        case 2:
          d->type = B(5) == 1 ? T_CHASSIS_SERIAL : T_CHASSIS_UART;
          return B(6) == PL_NONE ? PHYSLOC_SUCCESS : PHYSLOC_INVALID_PHYSLOC;
        default: return PHYSLOC_INVALID_PHYSLOC;
      }
    case 0xB: d->type = T_CHASSIS_VGA; return PHYSLOC_SUCCESS;
    /* In layout 1 this type can also come from platform(), which stores byte 6 as the instance;
       here instance is left unset. */
    case 0xD: d->type = PL_LAYOUT1 ? T_STORAGE_BACKPLANE : T_DISK_ASSEMBLY; return PHYSLOC_SUCCESS;
    case 0xE: return io_pch(v, d);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

/* Exported class decoders; a null record is refused. */
#define EXPORT(cls, fn)                                                             \
  physloc_rtn_t physloc_decode_##cls##_src(code_t value, __physloc_data_t* data) {  \
    if (!data) return PHYSLOC_BAD_POINTER;                                          \
    return fn(value, data);                                                         \
  }

/* These wrappers neither reset the record nor look at the high nibble of byte 0. A ROM code of
   kind 0x32 given to the geoid decoder would be read by its low nibble 2, as a node. */
EXPORT(geoid, geoid)
EXPORT(cpu, cpu)
EXPORT(pdh, pdh)
EXPORT(power, power)
EXPORT(fabric, fabric)
EXPORT(platform, platform)
EXPORT(memory, memory)
EXPORT(io, io)

physloc_rtn_t pl_decode_class(unsigned cls, code_t value, __physloc_data_t* d) {
  /* The class is the high nibble of the kind: 0x74 gives class 7, where memory() reads nibble 4 as
     a DIMM. Class 2 and those above 8 have no decoder. */
  switch (cls) {
    case 0: return geoid(value, d);
    case 1: return cpu(value, d);
    case 3: return pdh(value, d);
    case 4: return power(value, d);
    case 5: return fabric(value, d);
    case 6: return platform(value, d);
    case 7: return memory(value, d);
    case 8: return io(value, d);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}
