/*
 * physlocTables.c: the position tables of a layout (CPU sockets, I/O
 * slots, DIMMs, UPI and fabric connectors, kind masks) and their lookups.
 */
#include "physlocInternal.h"

/* Holds constant position tables and the linear lookups that search them. A lookup walks its table
   from the top and returns a pointer into it, or NULL, so there is nothing to free and row order
   decides between rows that both fit. PL_LAYOUT1 picks the table contents at compile time, and
   with them the I/O slot matching rule and whether the UPI lookups exist. The type and VRM lookups
   search tables defined outside this file. */
#define ROWS(a) (sizeof(a) / sizeof((a)[0]))

#if PL_LAYOUT1
/* Row 0 must stay the row of socket 0, because pl_find_node returns it by index without comparing
   anything. */
const pl_socket_row physloc_socket_table[4] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}};

/* Slots 6 and 7 have two rows each, on different sockets. A search by slot number alone gets the
   upper one, so swapping them changes the answer. */
const pl_slot_row physloc_slot_table[] = {
    {0, 0, 0},   {1, 0, 7},   {2, 0, 1},   {3, 0, 5},  {4, 1, 13},  {5, 0, 13},  {6, 1, 5},
    {6, 2, 5},   {7, 1, 1},   {7, 3, 13},  {8, 1, 7},  {9, 2, 7},   {10, 2, 1},  {11, 2, 5},
    {12, 3, 13}, {13, 2, 13}, {14, 3, 5},  {15, 3, 1}, {16, 3, 7},
};

/* Only links 0 and 4 occur on a socket, and both connector values agree in each row. */
const pl_upi_row physloc_upi_table[8] = {
    {0, 0, 5, 5}, {0, 4, 6, 6}, {1, 0, 2, 2}, {1, 4, 1, 1},
    {2, 0, 7, 7}, {2, 4, 8, 8}, {3, 0, 4, 4}, {3, 4, 3, 3},
};
#else
/* Hub 0, hublet 0 is socket 1 here but socket 0 under PL_LAYOUT1, so a hub pair means nothing
   without its layout. */
const pl_socket_row physloc_socket_table[4] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 1}, {3, 1, 0}};

/* Slot 0 has two rows here, told apart by root port: 9 comes first and 0 second. */
const pl_slot_row physloc_slot_table[] = {
    {0, 0, 9},  {0, 0, 0},  {1, 0, 7},   {2, 0, 1},   {3, 0, 5},   {4, 1, 9},
    {5, 0, 11}, {6, 1, 5},  {7, 1, 1},   {8, 1, 7},   {9, 2, 7},   {10, 2, 1},
    {11, 2, 5}, {12, 3, 9}, {13, 2, 9},  {14, 3, 5},  {15, 3, 1},  {16, 3, 7},
};
#endif
/* Taken from the initializer, 19 rows under PL_LAYOUT1 and 18 otherwise, so the scan's bound
   follows when a row is added. */
const size_t physloc_slot_table_rows = ROWS(physloc_slot_table);

/* Six DIMMs per socket, letters A to Z without I and O. */
const pl_dimm_row physloc_dimm_table[24] = {
    {0, 0, 0, 1},  {0, 0, 1, 2},  {0, 0, 2, 3},  {0, 1, 3, 4},  {0, 1, 4, 5},  {0, 1, 5, 6},
    {1, 0, 0, 7},  {1, 0, 1, 8},  {1, 0, 2, 10}, {1, 1, 3, 11}, {1, 1, 4, 12}, {1, 1, 5, 13},
    {2, 0, 0, 14}, {2, 0, 1, 16}, {2, 0, 2, 17}, {2, 1, 3, 18}, {2, 1, 4, 19}, {2, 1, 5, 20},
    {3, 0, 0, 21}, {3, 0, 1, 22}, {3, 0, 2, 23}, {3, 1, 3, 24}, {3, 1, 4, 25}, {3, 1, 5, 26},
};

/* Connector numbers run from 1 to 17 without 9 and 15, and none repeats. Quad 1 port 3 has no
   connector but keeps its row, so the pair is still found. */
const pl_fabric_port_row physloc_fabric_port_table[16] = {
    {0, 0, 17}, {0, 1, 7},  {0, 2, 16}, {0, 3, 6},
    {1, 0, 14}, {1, 1, 5},  {1, 2, 13}, {1, 3, PL_FABRIC_NO_CONNECTOR},
    {2, 0, 1},  {2, 1, 8},  {2, 2, 2},  {2, 3, 10},
    {3, 0, 3},  {3, 1, 11}, {3, 2, 4},  {3, 3, 12},
};

/* kvpr_board, motherboard, power_board, base_io */
const uint8_t physloc_vrm_board_codes[4] = {1, 0, 2, 3};

#define B(n) (1u << (n))
#define ZERO 0
/* Kinds 0x02 to 0x08 take ZERO, and those from 0x14 up take ONES. */
#define ONES 1
/* A kind may appear once per layout, since the lookup stops at the first hit. The third value is a
   bit set: kind 0x40 has bits 1, 6 and 7, which is 0xC2. */
const pl_kind_mask physloc_kind_masks[] = {
    {0x02, ZERO, B(5) | B(6) | B(7)},
    {0x03, ZERO, B(5) | B(6) | B(7)},
    {0x05, ZERO, B(5) | B(7)},
    {0x06, ZERO, B(7)},
    {0x07, ZERO, B(6) | B(7)},
    {0x08, ZERO, B(7)},
    {0x14, ONES, B(7)},
    {0x16, ONES, B(5) | B(6) | B(7)},
    {0x32, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x33, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x34, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x38, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x40, ONES, B(1) | B(6) | B(7)},
    {0x44, ONES, B(1) | B(2) | B(7)},
    {0x45, ONES, B(1) | B(2)},
    {0x50, ONES, B(5) | B(6) | B(7)},
    {0x52, ONES, B(2) | B(5) | B(6) | B(7)},
#if PL_LAYOUT1
    {0x53, ONES, B(1) | B(2) | B(7)},
#else
    {0x53, ONES, B(2) | B(6) | B(7)},
#endif
    {0x54, ONES, B(2) | B(6) | B(7)},
    {0x55, ONES, B(2) | B(6) | B(7)},
    {0x60, ONES, B(1) | B(6) | B(7)},
    {0x61, ONES, B(1) | B(2) | B(3) | B(5) | B(6) | B(7)},
    {0x62, ONES, B(1) | B(2) | B(6) | B(7)},
    {0x63, ONES, B(1) | B(2) | B(6) | B(7)},
    {0x64, ONES, B(1) | B(2) | B(6) | B(7)},
    {0x65, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x66, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x67, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
#if PL_LAYOUT1
    {0x69, ONES, B(1) | B(2) | B(7)},
#else
    {0x69, ONES, B(1) | B(2) | B(6) | B(7)},
#endif
    {0x6A, ONES, B(1) | B(2) | B(6) | B(7)},
#if PL_LAYOUT1
    {0x6B, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x6C, ONES, B(1) | B(2) | B(6) | B(7)},
#endif
    {0x6D, ONES, B(1) | B(2) | B(7)},
    {0x71, ONES, B(6) | B(7)},
    {0x74, ONES, B(7)},
    {0x79, ONES, B(7)},
    {0x84, ONES, B(1) | B(2) | B(6) | B(7)},
    {0x86, ONES, B(7)},
    {0x88, ONES, B(1) | B(2) | B(6) | B(7)},
    {0x89, ONES, B(1) | B(2) | B(7)},
    {0x8B, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x8D, ONES, B(1) | B(2) | B(5) | B(6) | B(7)},
    {0x8E, ONES, 0},
};
const size_t physloc_kind_masks_rows = ROWS(physloc_kind_masks);

const pl_socket_row* pl_find_node(const __physloc_data_t* d) {
  /* Socket 0 settles the answer before hub and hublet are looked at. */
  if (d->socket == 0) return &physloc_socket_table[0];
  for (size_t i = 0; i < 4; ++i) {
    const pl_socket_row* r = &physloc_socket_table[i];
    /* Either the socket or the hub pair is enough, and the upper row wins if they disagree. Under
       PL_LAYOUT1, socket 3 with hub 0 and hublet 0 gives row 0, because its pair fits before
       socket 3 is reached. */
    if (r->socket == d->socket || (r->hub == d->hub && r->hublet == d->hublet)) return r;
  }
  return NULL;
}

/* Unlike pl_find_node this compares the socket alone, so a number above 3 gives NULL. */
const pl_socket_row* pl_socket_row_of(uint8_t socket) {
  for (size_t i = 0; i < 4; ++i)
    if (physloc_socket_table[i].socket == socket) return &physloc_socket_table[i];
  return NULL;
}

const pl_socket_row* pl_socket_by_hub(uint8_t hub, uint8_t hublet) {
  for (size_t i = 0; i < 4; ++i)
    if (physloc_socket_table[i].hub == hub && physloc_socket_table[i].hublet == hublet)
      return &physloc_socket_table[i];
  return NULL;
}

/* PL_NONE is a wildcard only on the wanted side; it means the caller did not give that value. */
static int matches(uint8_t have, uint8_t want) { return want == PL_NONE || have == want; }

static int slot_row_matches(const pl_slot_row* r, uint8_t slot, uint8_t socket, uint8_t root_port) {
  return matches(r->slot, slot) && matches(r->socket, socket) && matches(r->root_port, root_port);
}

const pl_slot_row* physloc_find_io_slot(uint8_t slot, uint8_t socket, uint8_t root_port) {
  for (size_t i = 0; i < physloc_slot_table_rows; ++i) {
    const pl_slot_row* r = &physloc_slot_table[i];
#if PL_LAYOUT1
    /* The scan goes on past a row that fits only in part: slot 6 with socket 2 skips the row for
       socket 1 and returns the next. With three wildcards the first row is returned. */
    if (slot_row_matches(r, slot, socket, root_port)) return r;
#else
    /* The scan stops at the first row that names the slot (slot 0 only
       with a matching root port) or the socket and root port; that row
       is the answer only when it fits every given value. */
    int stop = (r->slot == slot && (slot != 0 || root_port == PL_NONE || r->root_port == root_port)) ||
               (r->socket == socket && r->root_port == root_port);
    /* Slot 5 with socket 3 stops at slot 5's row, which is on socket 0, and gives NULL. A socket
       alone never stops the scan, so it finds nothing here, while under PL_LAYOUT1 it finds that
       socket's first slot. */
    if (stop) return slot_row_matches(r, slot, socket, root_port) ? r : NULL;
#endif
  }
  return NULL;
}

const pl_dimm_row* physloc_find_dimm(uint8_t socket, uint8_t controller, uint8_t channel, uint8_t letter) {
  for (size_t i = 0; i < ROWS(physloc_dimm_table); ++i) {
    const pl_dimm_row* r = &physloc_dimm_table[i];
    /* A matching letter decides by itself, even if the socket or channel given differs. Letters
       are numbers from 1 to 26, so 0 matches no row. */
    if (r->letter == letter) return r;
    /* The controller may be PL_NONE because a channel number occurs once per socket: socket 1,
       channel 2 is letter 10, which is J. */
    if (r->socket == socket && r->channel == channel && matches(r->controller, controller)) return r;
  }
  return NULL;
}

const pl_type_row* pl_find_type(uint32_t type) {
  for (size_t i = 0; i < physloc_type_table_rows; ++i)
    if (physloc_type_table[i].type == type) return &physloc_type_table[i];
  return NULL;
}

/* NULL means the kind is not listed, which differs from a listed kind with no bits set, such as
   0x8E. */
const pl_kind_mask* pl_find_kind_mask(uint8_t kind) {
  for (size_t i = 0; i < physloc_kind_masks_rows; ++i)
    if (physloc_kind_masks[i].kind == kind) return &physloc_kind_masks[i];
  return NULL;
}

const physloc_vrm_t* pl_find_vrm(uint64_t id) {
  for (size_t i = 0; i < PL_VRM_COUNT; ++i)
    if (physloc_vrms[i].id == id) return &physloc_vrms[i];
  return NULL;
}

/* Quad and port both run from 0 to 3, and anything else gives NULL. Quad 2 port 3 gives connector
   10. */
const pl_fabric_port_row* pl_fabric_port_by_pair(uint8_t quad, uint8_t port) {
  for (size_t i = 0; i < ROWS(physloc_fabric_port_table); ++i)
    if (physloc_fabric_port_table[i].quad == quad && physloc_fabric_port_table[i].port == port)
      return &physloc_fabric_port_table[i];
  return NULL;
}

/* Passing PL_FABRIC_NO_CONNECTOR is not refused: it is compared like a number and finds the row
   that holds it. */
const pl_fabric_port_row* pl_fabric_port_by_connector(uint8_t connector) {
  for (size_t i = 0; i < ROWS(physloc_fabric_port_table); ++i)
    if (physloc_fabric_port_table[i].connector == connector) return &physloc_fabric_port_table[i];
  return NULL;
}

#if PL_LAYOUT1
const pl_upi_row* pl_upi_by_link(uint8_t socket, uint8_t link) {
  for (size_t i = 0; i < ROWS(physloc_upi_table); ++i)
    if (physloc_upi_table[i].socket == socket && physloc_upi_table[i].link == link) return &physloc_upi_table[i];
  return NULL;
}

/* Matches either connector column, so a row whose two values differed would be found under both. */
const pl_upi_row* pl_upi_by_connector(uint8_t connector) {
  for (size_t i = 0; i < ROWS(physloc_upi_table); ++i)
    if (physloc_upi_table[i].connector == connector || physloc_upi_table[i].connector2 == connector)
      return &physloc_upi_table[i];
  return NULL;
}
#endif
