/*
 * physlocEncoders.c: the per-kind encoders, record to 64-bit code, and the
 * dispatch by location type that physloc_encode uses.
 *
 * Each encoder writes the bytes it owns into a code that holds the
 * pre-fill (0xFFFFFFFFFFFFFF00); bytes it does not name keep it.
 */
#include "physlocInternal.h"

/* Turns a location record into a 64-bit code in which byte 0 names the kind and the other bytes
   hold position fields. pl_encode_type picks a static encoder from d->type, while the EXPORT
   wrappers reach the same encoders directly. An encoder typically checks the U position, resolves
   table rows for the node, slot or DIMM, writes its own bytes and ends in finish. PL_LAYOUT1
   chooses at build time between two sets of types, limits and byte meanings. The code must be
   pre-filled before an encoder runs and counts only when PHYSLOC_SUCCESS comes back, because
   several encoders write bytes before their last check. */
typedef const __physloc_data_t rec_t;
typedef unsigned long long code_t;

/* Kind, U position and rack: written by every successful encoder. */
static physloc_rtn_t finish(code_t* out, rec_t* d, uint8_t kind) {
  /* Nothing is validated here: the U position and rack go in as the record holds them, so callers
     run CHECK_U first. */
  pl_set_byte(out, 0, kind);
  pl_set_byte(out, 3, d->u_position);
  pl_set_byte(out, 4, d->rack);
  return PHYSLOC_SUCCESS;
}

/* Takes hub and hublet from the table row, not from the record, so bytes 1 and 2 are filled even
   when the record left those fields at PL_NONE. */
static void put_node(code_t* out, const pl_socket_row* row) {
  pl_set_byte(out, 1, row->hub);
  pl_set_byte(out, 2, row->hublet);
}

/* Returns from the function that uses it, so it fits only functions returning physloc_rtn_t. It
   comes first in its users, so a bad U position is reported ahead of any other bad field. */
#define CHECK_U(d)                                               \
  do {                                                           \
    if (!pl_u_valid((d)->u_position)) return PHYSLOC_INVALID_U_POSITION; \
  } while (0)

/* Shared by the node and router encoders, which differ in the kind byte alone. Bytes 5 to 7 are
   set to 0 here, whereas node_only leaves them at the pre-filled 0xFF. */
static physloc_rtn_t node_kind(rec_t* d, code_t* out, uint8_t kind) {
  CHECK_U(d);
  const pl_socket_row* row = pl_find_node(d);
  if (!row) return PHYSLOC_INVALID_CPU_SOCKET;
  put_node(out, row);
  pl_set_byte(out, 5, 0);
  pl_set_byte(out, 6, 0);
  pl_set_byte(out, 7, 0);
  return finish(out, d, kind);
}

static physloc_rtn_t enc_node(rec_t* d, code_t* out) { return node_kind(d, out, 0x02); }
static physloc_rtn_t enc_router(rec_t* d, code_t* out) { return node_kind(d, out, 0x03); }

/* Finds the slot row first, then makes sure the node agrees with it. The slot number alone is
   enough: the node can be derived from the slot's socket. */
static physloc_rtn_t enc_io_slot(rec_t* d, code_t* out) {
  CHECK_U(d);
#if PL_LAYOUT1
  /* In this layout the record's socket takes part in the lookup; in the other one the slot number
     alone selects the row. */
  const pl_slot_row* slot = physloc_find_io_slot(d->slot, d->socket, PL_NONE);
#else
  const pl_slot_row* slot = physloc_find_io_slot(d->slot, PL_NONE, PL_NONE);
#endif
  if (!slot) return PHYSLOC_INVALID_SLOT;
  const pl_socket_row* node;
  /* With no node field given, the node comes from the socket that owns the slot. If even one of
     the three is set, the node is resolved from the record and must sit on that same socket, so a
     slot cannot be encoded under a node it does not belong to. */
  if (d->socket == PL_NONE && d->hub == PL_NONE && d->hublet == PL_NONE) {
    node = pl_socket_row_of(slot->socket);
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  } else {
    node = pl_find_node(d);
    if (!node || node->socket != slot->socket) return PHYSLOC_INVALID_CPU_SOCKET;
  }
  /* Runs after the lookups, so for a slot above 16 that the table does contain, a node mismatch is
     reported before the slot error. */
  if (d->slot > 16) return PHYSLOC_INVALID_SLOT;
#if !PL_LAYOUT1
  /* Only this layout looks at the instance; 0 and PL_NONE are both accepted and give the same
     code. */
  if (d->instance != 0 && d->instance != PL_NONE) return PHYSLOC_INVALID_INSTANCE;
#endif
  put_node(out, node);
  pl_set_byte(out, 5, 0);
  pl_set_byte(out, 6, d->slot);
  pl_set_byte(out, 7, 0);
  return finish(out, d, 0x05);
}

/* Encodes a whole CPU, a core or a thread. All three carry the node; they differ in the kind byte
   and in how bytes 5 and 6 are used. */
static physloc_rtn_t enc_cpu(rec_t* d, code_t* out) {
  CHECK_U(d);
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  /* Written before the type and range checks, so a call that fails further down leaves this byte
     changed. */
  pl_set_byte(out, 7, 0);
  uint8_t kind;
  if (d->type == T_CPU) {
    pl_set_byte(out, 6, 0);
    pl_set_byte(out, 5, node->socket);
    kind = 0x07;
  } else if (d->type == T_CPU_THREAD || d->type == T_CPU_CORE) {
    /* Cores run from 0 to 31. */
    if (d->core >= 32) return PHYSLOC_INVALID_CPU_CORE;
    pl_set_byte(out, 6, d->core);
    /* A missing instance means thread 0, so a core or thread record without one encodes the same
       as one that says 0. */
    uint8_t thread = d->instance == PL_NONE ? 0 : d->instance;
    if (thread > 1) return PHYSLOC_INVALID_INSTANCE;
    /* The socket takes the low four bits and the thread bit 4: socket 3 with thread 1 gives 0x03 |
       0x10 = 0x13. The test for thread > 1 keeps bits 5 to 7 clear. */
    pl_set_byte(out, 5, (uint8_t)((node->socket & 0x0F) | (thread << 4)));
    kind = d->type == T_CPU_THREAD ? 0x06 : 0x08;
  } else {
    return PHYSLOC_NOT_IMPLEMENTED;
  }
  put_node(out, node);
  return finish(out, d, kind);
}

/* Both link types share kind 0x14, and byte 6 separates them: 0 for T_UPI, 1 for T_PCIE_LINK.
   Without it, link 2 of either type on one node would give the same code. */
static physloc_rtn_t enc_cpu_link(rec_t* d, code_t* out) {
  CHECK_U(d);
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  if (d->type == T_UPI) {
    /* The highest UPI link is 5 under PL_LAYOUT1 and 2 otherwise; numbering starts at 0 in both. */
    if (d->link > (PL_LAYOUT1 ? 5 : 2)) return PHYSLOC_INVALID_LINK;
    pl_set_byte(out, 6, 0);
  } else if (d->type == T_PCIE_LINK) {
    if (d->link > 3) return PHYSLOC_INVALID_LINK;
    pl_set_byte(out, 6, 1);
  } else {
    return PHYSLOC_NOT_IMPLEMENTED;
  }
  pl_set_byte(out, 5, d->link);
  put_node(out, node);
  return finish(out, d, 0x14);
}

/* For kinds that one node holds once: hub and hublet identify the part, and bytes 5 to 7 keep the
   pre-fill. */
static physloc_rtn_t node_only(rec_t* d, code_t* out, uint8_t kind) {
  CHECK_U(d);
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  put_node(out, node);
  return finish(out, d, kind);
}

static physloc_rtn_t enc_cpu_uncore(rec_t* d, code_t* out) { return node_only(d, out, 0x16); }
static physloc_rtn_t enc_hublet(rec_t* d, code_t* out) { return node_only(d, out, 0x50); }

static physloc_rtn_t enc_pdh(rec_t* d, code_t* out) {
  CHECK_U(d);
  /* Each type has a kind of its own, so no other byte is needed to tell them apart. */
  switch (d->type) {
    case T_ROM: return finish(out, d, 0x32);
    case T_SRAM: return finish(out, d, 0x33);
    case T_NVM: return finish(out, d, 0x34);
    case T_TPM: return finish(out, d, 0x38);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

/* Byte 6 keeps the two supply types distinct under one kind. T_RMC_PSU allows slots 0 and 1, T_PSU
   slots 0 to 3, so slot 1 exists for both and byte 5 alone would be ambiguous. */
static physloc_rtn_t enc_power_supply(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->type == T_RMC_PSU) {
    if (d->slot > 1) return PHYSLOC_INVALID_SLOT;
    pl_set_byte(out, 6, 0);
  } else if (d->type == T_PSU) {
    if (d->slot > 3) return PHYSLOC_INVALID_SLOT;
    pl_set_byte(out, 6, 1);
  } else {
    return PHYSLOC_NOT_IMPLEMENTED;
  }
  pl_set_byte(out, 5, d->slot);
  return finish(out, d, 0x44);
}

static physloc_rtn_t enc_vrm(rec_t* d, code_t* out) {
  CHECK_U(d);
  const physloc_vrm_t* vrm = pl_find_vrm(d->vrm_id);
  if (!vrm) return PHYSLOC_INVALID_VRM;
  /* Guards the array index below. It relies on the board types from T_KVPR_BOARD to T_BASE_IO
     being consecutive, with physloc_vrm_board_codes in the same order; a type added between them
     needs a matching table entry. */
  if (vrm->board < T_KVPR_BOARD || vrm->board > T_BASE_IO) return PHYSLOC_INVALID_INSTANCE;
  pl_set_byte(out, 5, physloc_vrm_board_codes[vrm->board - T_KVPR_BOARD]);
  /* The id is split low byte first: 0x0123 puts 0x23 in byte 6 and 0x01 in byte 7. */
  pl_set_byte(out, 6, (uint8_t)(d->vrm_id & 0xFF));
  pl_set_byte(out, 7, (uint8_t)((d->vrm_id >> 8) & 0xFF));
  return finish(out, d, 0x45);
}

/* Common part of the power and thermal zones. The subtype goes into byte 2, the place where
   node-based kinds keep the hublet, so byte 2 has to be read according to the kind. Instance 0 and
   PL_NONE are equivalent. */
static physloc_rtn_t zone(rec_t* d, code_t* out, uint8_t kind, uint8_t subtype) {
  if (d->instance != 0 && d->instance != PL_NONE) return PHYSLOC_INVALID_INSTANCE;
  pl_set_byte(out, 5, 0);
  pl_set_byte(out, 2, subtype);
  return finish(out, d, kind);
}

static physloc_rtn_t enc_rz_power(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->type != T_POWER_ZONE) return PHYSLOC_NOT_IMPLEMENTED;
  return zone(d, out, 0x40, 0);
}

static physloc_rtn_t enc_rz_thermal(rec_t* d, code_t* out) {
  CHECK_U(d);
  /* The two fan zones share kind 0x60 and differ only in the subtype, 0 or 1. */
  if (d->type == T_CHASSIS_FANS_ZONE) return zone(d, out, 0x60, 0);
  if (d->type == T_KVPR_FANS_ZONE) return zone(d, out, 0x60, 1);
  return PHYSLOC_NOT_IMPLEMENTED;
}

/* Checks and stores the hub for the fabric encoders but does not call finish. Callers add their
   own fields and then finish, or the code would lack its kind, U position and rack. Byte 2 is left
   at the pre-fill. */
static physloc_rtn_t fabric_asic(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->hub > 1) return PHYSLOC_INVALID_HUB;
  pl_set_byte(out, 1, d->hub);
  return PHYSLOC_SUCCESS;
}

static physloc_rtn_t enc_kvpr_asic(rec_t* d, code_t* out) {
  physloc_rtn_t rc = fabric_asic(d, out);
  /* Relies on PHYSLOC_SUCCESS being zero: any other value is passed straight back. */
  return rc ? rc : finish(out, d, 0x52);
}

static physloc_rtn_t enc_fab_port(rec_t* d, code_t* out) {
  physloc_rtn_t rc = fabric_asic(d, out);
  if (rc) return rc;
  if (d->instance > 3) return PHYSLOC_INVALID_INSTANCE;
  if (d->link > 3) return PHYSLOC_INVALID_LINK;
  /* Link in the high half, instance in the low half: link 2 with instance 3 gives 0x23. Both are
     at most 3 here, so the halves cannot overlap. */
  pl_set_byte(out, 5, (uint8_t)((d->link << 4) | d->instance));
  return finish(out, d, 0x54);
}

static physloc_rtn_t enc_kvpr_cpu_link(rec_t* d, code_t* out) {
  physloc_rtn_t rc = fabric_asic(d, out);
  if (rc) return rc;
  if (d->link > 1) return PHYSLOC_INVALID_LINK;
  pl_set_byte(out, 5, d->link);
  return finish(out, d, 0x55);
}

static physloc_rtn_t enc_fab_connector(rec_t* d, code_t* out) {
  CHECK_U(d);
#if PL_LAYOUT1
  /* Tells the three connector types apart in byte 6, since they share kind 0x53 and the same link
     range of 1 to 8. */
  uint8_t sub;
  switch (d->type) {
    case T_EUPI: sub = 0; break;
    case T_IUPI_TX: sub = 1; break;
    case T_IUPI_RX: sub = 2; break;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  if (d->link < 1 || d->link > 8) return PHYSLOC_INVALID_LINK;
  pl_set_byte(out, 6, sub);
#else
  /* Links count from 1, and 9 and 15 are gaps in the numbering, which leaves 15 valid values up to
     17. This layout has no connector subtype, so byte 6 keeps the pre-fill. */
  if (d->link < 1 || d->link > 17 || d->link == 9 || d->link == 15) return PHYSLOC_INVALID_LINK;
  pl_set_byte(out, 1, d->hub);
#endif
  pl_set_byte(out, 5, d->link);
  return finish(out, d, 0x53);
}

/* Does not go through finish, because a rack has no U position: the field is neither checked nor
   stored, and byte 3 keeps its pre-filled 0xFF. */
static physloc_rtn_t enc_rack(rec_t* d, code_t* out) {
  pl_set_byte(out, 0, 0x61);
  pl_set_byte(out, 4, d->rack);
  return PHYSLOC_SUCCESS;
}

static physloc_rtn_t enc_chassis(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->type == T_RMC) pl_set_byte(out, 5, 0);
  else if (d->type == T_CHASSIS) pl_set_byte(out, 5, 1);
  return finish(out, d, 0x62);
}

/* For parts known by a slot number alone. The limit is inclusive, so max = 7 for chassis fans
   allows the eight slots 0 to 7. */
static physloc_rtn_t numbered(rec_t* d, code_t* out, uint8_t max, uint8_t kind) {
  CHECK_U(d);
  if (d->slot > max) return PHYSLOC_INVALID_SLOT;
  pl_set_byte(out, 5, d->slot);
  return finish(out, d, kind);
}

static physloc_rtn_t enc_chassis_fan(rec_t* d, code_t* out) { return numbered(d, out, 7, 0x63); }
static physloc_rtn_t enc_kvpr_fan(rec_t* d, code_t* out) { return numbered(d, out, 1, 0x64); }
static physloc_rtn_t enc_pcie_riser(rec_t* d, code_t* out) { return numbered(d, out, 3, 0x84); }

/* For parts a chassis holds once: the kind, U position and rack are the whole identity, and the
   remaining bytes keep the pre-fill. */
static physloc_rtn_t fixed(rec_t* d, code_t* out, uint8_t kind) {
  CHECK_U(d);
  return finish(out, d, kind);
}

static physloc_rtn_t enc_front_panel(rec_t* d, code_t* out) { return fixed(d, out, 0x65); }
static physloc_rtn_t enc_rmc_sp(rec_t* d, code_t* out) { return fixed(d, out, 0x66); }
static physloc_rtn_t enc_lpm(rec_t* d, code_t* out) { return fixed(d, out, 0x67); }
static physloc_rtn_t enc_chassis_vga(rec_t* d, code_t* out) { return fixed(d, out, 0x8B); }
static physloc_rtn_t enc_chassis_io_backplane(rec_t* d, code_t* out) { return fixed(d, out, 0x8D); }
/* Kind 0x8E is also written by enc_iio, enc_root_complex and enc_root_port. This one leaves bytes
   1, 2 and 5 to 7 at 0xFF, and that is what marks it out from the others. */
static physloc_rtn_t enc_chassis_pch(rec_t* d, code_t* out) { return fixed(d, out, 0x8E); }
#if PL_LAYOUT1
static physloc_rtn_t enc_battery(rec_t* d, code_t* out) { return fixed(d, out, 0x6B); }
#endif

static physloc_rtn_t enc_board(rec_t* d, code_t* out) {
  CHECK_U(d);
  switch (d->type) {
    case T_KVPR_BOARD: pl_set_byte(out, 5, 0); break;
    case T_MOTHERBOARD: pl_set_byte(out, 5, 1); break;
    case T_POWER_BOARD: pl_set_byte(out, 5, 2); break;
    case T_BMC_BOARD: pl_set_byte(out, 5, 3); break;
    case T_BASE_IO: pl_set_byte(out, 5, 4); break;
#if PL_LAYOUT1
    case T_STORAGE_BACKPLANE: {
      /* A missing instance counts as backplane 1. Valid numbers are 1 and 2, so an explicit 0 is
         refused instead of being treated as the default. */
      uint8_t n = d->instance == PL_NONE ? 1 : d->instance;
      if (n != 1 && n != 2) return PHYSLOC_INVALID_INSTANCE;
      pl_set_byte(out, 5, 5);
      pl_set_byte(out, 6, n);
      break;
    }
#endif
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  return finish(out, d, 0x69);
}

/* Byte 5 selects the port group, and byte 6 holds a number or subtype where the group needs one;
   otherwise byte 6 stays at the pre-fill. */
static physloc_rtn_t enc_chassis_mgmt(rec_t* d, code_t* out) {
  CHECK_U(d);
  switch (d->type) {
    case T_MGMT_PORT1: pl_set_byte(out, 5, 0); break;
    case T_MGMT_PORT2: pl_set_byte(out, 5, 1); break;
#if PL_LAYOUT1
    case T_ERMC_USB_PORT: pl_set_byte(out, 5, 5); break;
    case T_CLOCK_CONNECTOR:
      if (d->instance > 1) return PHYSLOC_INVALID_INSTANCE;
      pl_set_byte(out, 5, 4);
      pl_set_byte(out, 6, d->instance);
      break;
#endif
    case T_RMC_LAN:
      /* LAN ports count from 1 to 24, so 0 is an error here, unlike the clock connector, whose
         instances start at 0. */
      if (d->instance < 1 || d->instance > 24) return PHYSLOC_INVALID_INSTANCE;
      pl_set_byte(out, 5, 2);
      pl_set_byte(out, 6, d->instance);
      break;
    /* The stack, WAN and AUX ports share group 3, and byte 6 is what separates them. */
    case T_RMC_STACK: pl_set_byte(out, 5, 3); pl_set_byte(out, 6, 0); break;
    case T_RMC_WAN: pl_set_byte(out, 5, 3); pl_set_byte(out, 6, 1); break;
    case T_RMC_AUX: pl_set_byte(out, 5, 3); pl_set_byte(out, 6, 2); break;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  return finish(out, d, 0x6D);
}

#if PL_LAYOUT1
static physloc_rtn_t enc_intrusion(rec_t* d, code_t* out) {
  CHECK_U(d);
  switch (d->type) {
    case T_REAR_TOP_COVER: pl_set_byte(out, 5, 1); break;
    case T_FRONT_TOP_COVER: pl_set_byte(out, 5, 2); break;
    case T_BMC_REMOVED: pl_set_byte(out, 5, 3); break;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  return finish(out, d, 0x6C);
}
#endif

static physloc_rtn_t enc_memory_controller(rec_t* d, code_t* out) {
  CHECK_U(d);
  /* Checked before the node lookup, so a record with both a bad instance and a bad node reports
     the instance. */
  if (d->instance > 1) return PHYSLOC_INVALID_INSTANCE;
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  put_node(out, node);
  pl_set_byte(out, 5, d->instance);
  return finish(out, d, 0x71);
}

static physloc_rtn_t enc_dimm(rec_t* d, code_t* out) {
  CHECK_U(d);
#if PL_LAYOUT1
  /* Group and slot are tested in opposite order in the two layouts. A record with both wrong, such
     as group 2 with slot 6, returns PHYSLOC_INVALID_DIMM_GROUP here and PHYSLOC_INVALID_SLOT in
     the other layout. */
  if (d->dimm_group > 1) return PHYSLOC_INVALID_DIMM_GROUP;
#endif
  if (d->slot > 5) return PHYSLOC_INVALID_SLOT;
#if !PL_LAYOUT1
  if (d->dimm_group > 1) return PHYSLOC_INVALID_DIMM_GROUP;
#endif
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  /* The instance and slot are not stored themselves; with the socket they select the row that
     supplies the letter for byte 5. */
  const pl_dimm_row* dimm = physloc_find_dimm(node->socket, d->instance, d->slot, PL_NONE);
  if (!dimm) return PHYSLOC_INVALID_INSTANCE;
#if PL_LAYOUT1
  /* A given link overrides the first result: the row is looked up again by link alone, and the
     node follows that row's socket so that hub, hublet and letter stay consistent. The first
     lookup must still have succeeded, so socket, instance and slot have to be valid even when a
     link is present. */
  if (d->link != PL_NONE) {
    dimm = physloc_find_dimm(PL_NONE, PL_NONE, PL_NONE, d->link);
    if (!dimm) return PHYSLOC_INVALID_LINK;
    node = pl_socket_row_of(dimm->socket);
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  }
#endif
  pl_set_byte(out, 5, dimm->letter);
  pl_set_byte(out, 6, d->dimm_group);
  put_node(out, node);
  return finish(out, d, 0x74);
}

/* Uses the same DIMM lookup as enc_dimm but stores the row's controller and channel instead of its
   letter. The DIMM group plays no part. */
static physloc_rtn_t enc_memory_channel(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->slot > 5) return PHYSLOC_INVALID_SLOT;
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  const pl_dimm_row* dimm = physloc_find_dimm(node->socket, d->instance, d->slot, PL_NONE);
  if (!dimm) return PHYSLOC_INVALID_INSTANCE;
  put_node(out, node);
  pl_set_byte(out, 5, dimm->controller);
  pl_set_byte(out, 6, dimm->channel);
  return finish(out, d, 0x79);
}

#if PL_LAYOUT1
/* Byte 5 identifies the drive and byte 6 the I/O slot it hangs off. Every type therefore needs a
   slot row and a node, which are resolved together after the switch. */
static physloc_rtn_t enc_chassis_disk(rec_t* d, code_t* out) {
  CHECK_U(d);
  uint8_t io_slot;
  switch (d->type) {
    case T_DRIVE_BAY:
      if (d->slot < 1 || d->slot > 10) return PHYSLOC_INVALID_SLOT;
      pl_set_byte(out, 5, d->slot);
      io_slot = d->instance;
      break;
    case T_DVD:
      /* 0xFD here and 0xFE for external drives lie outside the bay numbers 1 to 10, so byte 5
         alone tells the three types apart. */
      pl_set_byte(out, 5, 0xFD);
      io_slot = 0;
      break;
    case T_EXTERNAL_DRIVE:
      pl_set_byte(out, 5, 0xFE);
      /* The instance takes precedence, and the slot field is a fallback. If both are PL_NONE, the
         line after the switch turns the result into I/O slot 0. */
      io_slot = d->instance != PL_NONE ? d->instance : d->slot;
      break;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  if (io_slot == PL_NONE) io_slot = 0;
  const pl_socket_row* node;
  const pl_slot_row* slot;
  /* Any node field makes the record's node decide, and the slot must then exist on that socket.
     With none set, the slot is searched on its own and its socket supplies the node. */
  if (d->socket != PL_NONE || d->hub != PL_NONE || d->hublet != PL_NONE) {
    node = pl_find_node(d);
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
    slot = physloc_find_io_slot(io_slot, node->socket, PL_NONE);
    if (!slot) return PHYSLOC_INVALID_INSTANCE;
  } else {
    slot = physloc_find_io_slot(io_slot, PL_NONE, PL_NONE);
    if (!slot) return PHYSLOC_INVALID_INSTANCE;
    node = pl_socket_row_of(slot->socket);
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  }
  pl_set_byte(out, 6, slot->slot);
  put_node(out, node);
  return finish(out, d, 0x86);
}
#else
/* Here only external drives carry a node. For the other types bytes 1 and 2 keep the pre-fill, and
   byte 6 separates the drive groups. */
static physloc_rtn_t enc_chassis_disk(rec_t* d, code_t* out) {
  CHECK_U(d);
  switch (d->type) {
    case T_DRIVE_SLOT:
      if (d->slot > 3) return PHYSLOC_INVALID_SLOT;
      pl_set_byte(out, 5, d->slot);
      pl_set_byte(out, 6, 0);
      break;
    case T_DRIVE_SLOT_1_8:
      if (d->slot > 1) return PHYSLOC_INVALID_SLOT;
      pl_set_byte(out, 5, d->slot);
      pl_set_byte(out, 6, 1);
      break;
    case T_DVD:
      if (d->slot != 0) return PHYSLOC_INVALID_SLOT;
      pl_set_byte(out, 5, 0);
      pl_set_byte(out, 6, 2);
      break;
    case T_EXTERNAL_DRIVE: {
      pl_set_byte(out, 5, 0xFE);
      uint8_t io_slot = d->instance != PL_NONE ? d->instance : d->slot;
      const pl_slot_row* slot = physloc_find_io_slot(io_slot, PL_NONE, PL_NONE);
      if (!slot) return PHYSLOC_INVALID_SLOT;
      const pl_socket_row* node = pl_socket_row_of(slot->socket);
      if (!node) return PHYSLOC_INVALID_SLOT;
      /* Byte 6 is an I/O slot here, not a drive group, so a value of 1 also occurs for
         T_DRIVE_SLOT_1_8. The 0xFE in byte 5 resolves this, as the drive slots stop at 3. */
      pl_set_byte(out, 6, io_slot);
      put_node(out, node);
      break;
    }
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  return finish(out, d, 0x86);
}
#endif

static physloc_rtn_t enc_chassis_network(rec_t* d, code_t* out) {
  CHECK_U(d);
  if (d->type != T_CHASSIS_LAN) return PHYSLOC_NOT_IMPLEMENTED;
  /* Ports start at 0: two of them under PL_LAYOUT1, four otherwise. */
  if (d->instance > (PL_LAYOUT1 ? 1 : 3)) return PHYSLOC_INVALID_INSTANCE;
  pl_set_byte(out, 5, d->instance);
  return finish(out, d, 0x88);
}

static physloc_rtn_t enc_chassis_serial(rec_t* d, code_t* out) {
  CHECK_U(d);
  switch (d->type) {
    case T_CHASSIS_USB:
      /* USB ports 0 to 3 are numbered in byte 6; the serial and UART types are identified by byte
         5 alone and leave byte 6 pre-filled. */
      if (d->instance > 3) return PHYSLOC_INVALID_INSTANCE;
      pl_set_byte(out, 5, 0);
      pl_set_byte(out, 6, d->instance);
      break;
    case T_CHASSIS_SERIAL: pl_set_byte(out, 5, 1); break;
    case T_CHASSIS_UART: pl_set_byte(out, 5, 2); break;
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
  return finish(out, d, 0x89);
}

static physloc_rtn_t enc_iio(rec_t* d, code_t* out) {
  CHECK_U(d);
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  put_node(out, node);
  /* Byte 6 is deliberately not written: it stays 0xFF, while enc_root_complex sets it to 0. For
     the same node that byte is the only difference between the two codes. */
  pl_set_byte(out, 5, 0);
  return finish(out, d, 0x8E);
}

static physloc_rtn_t enc_root_complex(rec_t* d, code_t* out) {
  CHECK_U(d);
  const pl_socket_row* node = pl_find_node(d);
  if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
  if (d->instance != 0 && d->instance != PL_NONE) return PHYSLOC_INVALID_INSTANCE;
  put_node(out, node);
  pl_set_byte(out, 6, 0);
  pl_set_byte(out, 5, 0);
  return finish(out, d, 0x8E);
}

/* Works from either end: without a slot, the node and instance find the slot row; with a slot, the
   slot row leads to the node. Both paths must leave node and slot set, since all the bytes below
   come from those two rows. */
static physloc_rtn_t enc_root_port(rec_t* d, code_t* out) {
  CHECK_U(d);
  const pl_socket_row* node = NULL;
  const pl_slot_row* slot;
  if (d->slot == PL_NONE) {
    node = pl_find_node(d);
    if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
    slot = physloc_find_io_slot(PL_NONE, node->socket, d->instance);
    if (!slot) return PHYSLOC_INVALID_INSTANCE;
  } else {
    if (d->slot > 16) return PHYSLOC_INVALID_SLOT;
    slot = physloc_find_io_slot(d->slot, d->socket, d->instance);
    if (!slot) return PHYSLOC_INVALID_SLOT;
    /* Socket 0 goes straight to the first table row, so the record's hub and hublet have no
       influence in this case. */
    if (slot->socket == 0) {
      node = &physloc_socket_table[0];
    } else {
      /* Stops at the first of the four rows that matches by socket or by the record's hub and
         hublet pair, so table order decides if different rows match the two conditions. */
      for (size_t i = 0; i < 4 && !node; ++i) {
        const pl_socket_row* r = &physloc_socket_table[i];
        if (r->socket == slot->socket || (r->hub == d->hub && r->hublet == d->hublet)) node = r;
      }
      if (!node) return PHYSLOC_INVALID_CPU_SOCKET;
    }
  }
  /* Unlike the other 0x8E encoders, this one fills all of bytes 5 to 7. The socket is the node
     row's, which keeps it in step with the hub and hublet written by put_node. */
  pl_set_byte(out, 5, node->socket);
  pl_set_byte(out, 6, slot->slot);
  pl_set_byte(out, 7, slot->root_port);
  put_node(out, node);
  return finish(out, d, 0x8E);
}

/* Exported encoders: libgeoloc1 takes (record, code), checks both
   pointers and pre-fills the code itself; libgeoloc2 takes (code,
   record) and expects the pre-fill from physloc_encode. Both refuse a
   null pointer. */
#if PL_LAYOUT1
#define EXPORT(name)                                                            \
  physloc_rtn_t physloc_encode_##name(const __physloc_data_t* d, code_t* out) { \
    if (!d || !out) return PHYSLOC_BAD_POINTER;                                 \
    *out = PL_PREFILL;                                                          \
    return enc_##name(d, out);                                                  \
  }
#else
/* The argument order is swapped when passing on: the exported form takes the code first, the
   static encoders take the record first. */
#define EXPORT(name)                                                            \
  physloc_rtn_t physloc_encode_##name(code_t* out, const __physloc_data_t* d) { \
    if (!d || !out) return PHYSLOC_BAD_POINTER;                                 \
    return enc_##name(d, out);                                                  \
  }
#endif

/* These entry points skip the dispatch, so the caller chooses the kind. An encoder that does not
   read d->type accepts any record whose fields pass: physloc_encode_node gives kind 0x02 whatever
   type is set. */
EXPORT(node)
EXPORT(router)
EXPORT(io_slot)
EXPORT(cpu)
EXPORT(cpu_link)
EXPORT(cpu_uncore)
EXPORT(pdh)
EXPORT(power_supply)
EXPORT(vrm)
EXPORT(rz_power)
EXPORT(hublet)
EXPORT(kvpr_asic)
EXPORT(fab_connector)
EXPORT(fab_port)
EXPORT(kvpr_cpu_link)
EXPORT(rack)
EXPORT(chassis)
EXPORT(chassis_fan)
EXPORT(kvpr_fan)
EXPORT(front_panel)
EXPORT(rmc_sp)
EXPORT(lpm)
EXPORT(board)
EXPORT(chassis_mgmt)
EXPORT(rz_thermal)
EXPORT(dimm)
EXPORT(memory_controller)
EXPORT(memory_channel)
EXPORT(pcie_riser)
EXPORT(chassis_disk)
EXPORT(chassis_network)
EXPORT(chassis_serial)
EXPORT(chassis_vga)
EXPORT(chassis_io_backplane)
EXPORT(chassis_pch)
EXPORT(iio)
EXPORT(root_complex)
EXPORT(root_port)
#if PL_LAYOUT1
EXPORT(battery)
EXPORT(intrusion)
#endif

physloc_rtn_t pl_encode_type(const __physloc_data_t* d, code_t* out) {
  /* Neither checks the pointers nor writes the pre-fill. Both must be done before the call, or
     bytes that an encoder leaves alone would carry over whatever the code held earlier. */
  switch (d->type) {
    case T_NODE: return enc_node(d, out);
    case T_ROUTER: return enc_router(d, out);
    case T_IO_SLOT: return enc_io_slot(d, out);
    case T_CPU_THREAD:
    case T_CPU:
    case T_CPU_CORE: return enc_cpu(d, out);
    case T_UPI:
    case T_PCIE_LINK: return enc_cpu_link(d, out);
    case T_UNCORE: return enc_cpu_uncore(d, out);
    case T_ROM:
    case T_SRAM:
    case T_NVM:
    case T_TPM: return enc_pdh(d, out);
    case T_RMC_PSU:
    case T_PSU: return enc_power_supply(d, out);
    case T_VRM: return enc_vrm(d, out);
    case T_POWER_ZONE: return enc_rz_power(d, out);
    case T_HUBLET: return enc_hublet(d, out);
    case T_KVPR: return enc_kvpr_asic(d, out);
#if PL_LAYOUT1
    case T_EUPI:
    case T_IUPI_TX:
    case T_IUPI_RX:
#else
    case T_TESSAMIK:
#endif
      return enc_fab_connector(d, out);
    case T_KVPR_PORT: return enc_fab_port(d, out);
    case T_KVPR_UPI: return enc_kvpr_cpu_link(d, out);
    case T_RACK: return enc_rack(d, out);
    case T_RMC:
    case T_CHASSIS: return enc_chassis(d, out);
    case T_CHASSIS_FAN: return enc_chassis_fan(d, out);
    case T_KVPR_FAN: return enc_kvpr_fan(d, out);
    case T_FRONT_PANEL: return enc_front_panel(d, out);
    case T_RMC_SP: return enc_rmc_sp(d, out);
    case T_LPM: return enc_lpm(d, out);
    case T_KVPR_BOARD:
    case T_MOTHERBOARD:
    case T_POWER_BOARD:
    case T_BASE_IO:
    case T_BMC_BOARD:
#if PL_LAYOUT1
    case T_STORAGE_BACKPLANE:
#endif
      return enc_board(d, out);
    case T_MGMT_PORT1:
    case T_MGMT_PORT2:
    case T_RMC_LAN:
    case T_RMC_STACK:
    case T_RMC_WAN:
    case T_RMC_AUX:
#if PL_LAYOUT1
    case T_ERMC_USB_PORT:
    case T_CLOCK_CONNECTOR:
#endif
      return enc_chassis_mgmt(d, out);
#if PL_LAYOUT1
    case T_REAR_TOP_COVER:
    case T_FRONT_TOP_COVER:
    case T_BMC_REMOVED: return enc_intrusion(d, out);
    case T_RTC_BATTERY: return enc_battery(d, out);
#endif
    case T_CHASSIS_FANS_ZONE:
    case T_KVPR_FANS_ZONE: return enc_rz_thermal(d, out);
    case T_DIMM: return enc_dimm(d, out);
    case T_MEM_CONTROLLER: return enc_memory_controller(d, out);
    case T_MEM_CHANNEL: return enc_memory_channel(d, out);
    case T_PCIE_RISER: return enc_pcie_riser(d, out);
#if PL_LAYOUT1
    case T_DRIVE_BAY:
#else
    case T_DRIVE_SLOT:
#endif
    /* Listed for both layouts, but the PL_LAYOUT1 version of enc_chassis_disk has no case for it,
       so there it ends in PHYSLOC_NOT_IMPLEMENTED once the U position has passed. */
    case T_DRIVE_SLOT_1_8:
    case T_DVD:
    case T_EXTERNAL_DRIVE: return enc_chassis_disk(d, out);
    case T_CHASSIS_LAN: return enc_chassis_network(d, out);
    case T_CHASSIS_USB:
    case T_CHASSIS_SERIAL:
    case T_CHASSIS_UART: return enc_chassis_serial(d, out);
    case T_CHASSIS_VGA: return enc_chassis_vga(d, out);
#if !PL_LAYOUT1
    /* Dispatched in this layout only. Under PL_LAYOUT1 the type falls to the default, although the
       exported encoder for it is built in both layouts. */
    case T_DISK_ASSEMBLY: return enc_chassis_io_backplane(d, out);
#endif
    case T_PCH: return enc_chassis_pch(d, out);
    case T_IIO: return enc_iio(d, out);
    case T_ROOT_COMPLEX: return enc_root_complex(d, out);
    case T_ROOT_PORT: return enc_root_port(d, out);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}
