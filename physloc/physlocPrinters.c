/*
 * physlocPrinters.c: the class printers behind physloc_get_string. Each
 * prints the format text of one form with the values of a decoded record;
 * a text that does not fit the space it is given is an error, never a cut
 * result.
 */
#include <stdarg.h>
#include <stdio.h>

#include "physlocInternal.h"

/* Turns a decoded location record and a format text into printed text. pl_print_class picks the
   printer by class number, and the exported functions reach the same printers after checking their
   pointers. A printer switches on the record's type, hands that type's values to put in a fixed
   order, and for some types adds text behind the result. That second step needs the length from a
   first put that succeeded, so the return code is looked at before the length is used. The
   printers keep no state between calls and only read the record. */
typedef const __physloc_data_t rec_t;

/* Print into out with a bound of space; *len gets the count. */
static physloc_rtn_t put(char* out, size_t space, size_t* len, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  /* The formats are the layout tables' own constant texts. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = vsnprintf(out, space, format, ap);
#pragma GCC diagnostic pop
  /* Runs ahead of the length check so that both returns below leave the argument list closed. */
  va_end(ap);
  /* vsnprintf returns the length the whole text needs, without the terminating NUL. With a space
     of 64, 63 characters pass and 64 fail; a space of 0 fails for any text. On failure out may
     hold the start of the text and *len is not set, so callers must go by the return code. */
  if (n < 0 || (size_t)n >= space) return PHYSLOC_CANNOT_EXECUTE;
  if (len) *len = (size_t)n;
  return PHYSLOC_SUCCESS;
}

/* A suffix goes right behind the text already printed; a form without a
   format (an empty text) stays empty. */
static physloc_rtn_t suffix(char* out, size_t space, size_t len, const char* format, const char* text) {
  /* Without this test a form with no text would come out as a bare "(pch)" or "(box2)". */
  if (format[0] == '\0') return PHYSLOC_SUCCESS;
  /* len comes from a put that succeeded, so it is below space and the difference cannot wrap. At
     least one byte is left for the NUL. */
  return put(out + len, space - len, NULL, "%s", text);
}

/* The one-byte fields would reach the variable arguments as int; the cast makes them match an
   unsigned conversion such as %u. */
#define U(x) ((unsigned)(x))
/* Expands to two arguments and needs a record pointer named d in the calling function. */
#define RU U(d->rack), U(d->u_position)

/* Returns from the function that uses it, so it has to stand before any work there. */
#define CHECK_OUT(out, format)                                  \
  do {                                                          \
    if (!(out) || !(format)) return PHYSLOC_BAD_POINTER;        \
  } while (0)

/* The order of the arguments in each case is a contract with the format of that type: a changed
   order needs changed formats too. A format may use fewer values, since printf ignores surplus
   arguments at the end. */
static physloc_rtn_t print_geoid(uint32_t form, size_t space, const char* f, char* out, rec_t* d) {
  size_t len = 0;
  physloc_rtn_t rc;
  switch (d->type) {
    case T_NODE:
    case T_ROUTER: return put(out, space, NULL, f, RU, U(d->hub), U(d->hublet));
    case T_IO_SLOT:
      if (form == PHYSLOC_FORM_GEOID) {
#if PL_LAYOUT1
        /* This form takes the socket in one layout and leaves it out in the other, so the slot is
           the fourth value here and the third below. Neither gets the "(pch)" suffix. */
        return put(out, space, NULL, f, RU, U(d->socket), U(d->slot));
#else
        return put(out, space, NULL, f, RU, U(d->slot));
#endif
      }
      rc = put(out, space, &len, f, RU, U(d->socket), U(d->slot));
      /* Only slot 0 goes on to the suffix; a failed print leaves here too, before len is used. */
      if (rc || d->slot != 0) return rc;
      return suffix(out, space, len, f, "(pch)");
    case T_CPU_THREAD: return put(out, space, NULL, f, RU, U(d->socket), U(d->core), U(d->instance));
    case T_CPU: return put(out, space, NULL, f, RU, U(d->socket));
    case T_CPU_CORE: return put(out, space, NULL, f, RU, U(d->socket), U(d->core));
    case T_MOTHERBOARD: return put(out, space, NULL, f, RU);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_cpu(uint32_t form, size_t space, const char* f, char* out, rec_t* d) {
  size_t len = 0;
  physloc_rtn_t rc;
  switch (d->type) {
    case T_UPI:
    case T_PCIE_LINK:
      rc = put(out, space, &len, f, RU, U(d->socket), U(d->link));
#if PL_LAYOUT1
      /* Only the path form of a UPI link also names the connector the link leads to. A link
         without a table row keeps the plain text and still succeeds. */
      if (rc == PHYSLOC_SUCCESS && d->type == T_UPI && form == PHYSLOC_FORM_PATH) {
        const pl_upi_row* upi = pl_upi_by_link(d->socket, d->link);
        if (upi) rc = put(out + len, space - len, NULL, "/iupi%u", U(upi->connector));
      }
#else
      (void)form;
#endif
      return rc;
    case T_UNCORE: return put(out, space, NULL, f, RU, U(d->socket));
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_pdh(size_t space, const char* f, char* out, rec_t* d) {
  switch (d->type) {
    case T_ROM:
    case T_SRAM:
    case T_NVM:
    case T_TPM: return put(out, space, NULL, f, RU);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_power(size_t space, const char* f, char* out, rec_t* d) {
  switch (d->type) {
    case T_RMC_PSU:
    case T_PSU: return put(out, space, NULL, f, RU, U(d->slot));
    /* The constant 0 serves a format that has a third conversion; a format without one ignores it. */
    case T_VRM: return put(out, space, NULL, f, RU, 0u);
    case T_POWER_ZONE: return put(out, space, NULL, f, RU, U(d->instance));
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_fabric(size_t space, const char* f, char* out, rec_t* d) {
  switch (d->type) {
    case T_HUBLET: return put(out, space, NULL, f, RU, U(d->hub), U(d->hublet));
    case T_KVPR: return put(out, space, NULL, f, RU, U(d->hub));
#if PL_LAYOUT1
    case T_EUPI:
    case T_IUPI_TX:
    case T_IUPI_RX: {
      /* For these types the link field holds a connector number. The table row gives the CPU link
         to print, and a connector without a row is an error. */
      const pl_upi_row* upi = pl_upi_by_connector(d->link);
      if (!upi) return PHYSLOC_INVALID_PHYSLOC;
      if (d->type == T_EUPI)
        return put(out, space, NULL, f, RU, U(d->socket), U(upi->link), U(upi->connector), U(upi->connector2));
      return put(out, space, NULL, f, RU, U(d->socket), U(upi->link), U(upi->connector));
    }
#else
    case T_TESSAMIK:
      if (d->link < 1 || d->link > 17 || d->link == 9 || d->link == 15) return PHYSLOC_INVALID_PHYSLOC;
      return put(out, space, NULL, f, RU, 'A' + d->link - 1, U(d->hub));
#endif
    case T_KVPR_PORT: {
      /* The table covers one group of four quads by four ports, so both numbers are reduced first:
         instance 5 and link 6 look up the pair (1, 2). The text itself gets the full numbers. */
      const pl_fabric_port_row* row = pl_fabric_port_by_pair((uint8_t)(d->instance % 4), (uint8_t)(d->link % 4));
      /* Stays "internal" when the pair has no row or its row has no connector. Otherwise connector
         1 on hub 0 gives "A0". */
      char connector[16] = "internal";
      if (row && row->connector != PL_FABRIC_NO_CONNECTOR) {
        /* a letter and the ASIC number, at most two characters */
        if (snprintf(connector, 3, "%c%u", 'A' + row->connector - 1, U(d->hub)) < 0) connector[0] = '\0';
      }
      return put(out, space, NULL, f, RU, U(d->hub), U(d->instance), U(d->link), connector);
    }
    case T_KVPR_UPI: return put(out, space, NULL, f, RU, U(d->hub), U(d->link));
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_platform(size_t space, const char* f, char* out, rec_t* d) {
  switch (d->type) {
    /* A rack has no U position, so its format gets a single value. */
    case T_RACK: return put(out, space, NULL, f, U(d->rack));
    case T_RMC:
    case T_CHASSIS:
    case T_FRONT_PANEL:
    case T_RMC_SP:
    case T_LPM:
    case T_KVPR_BOARD:
    case T_MOTHERBOARD:
    case T_POWER_BOARD:
    case T_BASE_IO:
    case T_BMC_BOARD:
    case T_MGMT_PORT1:
    case T_MGMT_PORT2:
    case T_RMC_STACK:
    case T_RMC_WAN:
    case T_RMC_AUX:
#if PL_LAYOUT1
    case T_ERMC_USB_PORT:
    case T_REAR_TOP_COVER:
    case T_FRONT_TOP_COVER:
    case T_BMC_REMOVED:
    case T_RTC_BATTERY:
#endif
      return put(out, space, NULL, f, RU, 0u);
    case T_CHASSIS_FAN:
    case T_KVPR_FAN: return put(out, space, NULL, f, RU, U(d->slot));
    case T_CHASSIS_FANS_ZONE:
    case T_KVPR_FANS_ZONE:
    case T_RMC_LAN:
#if PL_LAYOUT1
    case T_CLOCK_CONNECTOR:
    case T_STORAGE_BACKPLANE:
#endif
      return put(out, space, NULL, f, RU, U(d->instance));
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

static physloc_rtn_t print_memory(size_t space, const char* f, char* out, rec_t* d) {
  if (d->type != T_DIMM && d->type != T_MEM_CONTROLLER && d->type != T_MEM_CHANNEL)
    return PHYSLOC_NOT_IMPLEMENTED;
  /* Comes after the type test, so a type of another class reports "not implemented" whatever its U
     position is. */
  if (!pl_u_valid(d->u_position)) return PHYSLOC_INVALID_U_POSITION;
  if (d->type == T_DIMM) {
    /* The letter is left open with PL_NONE: socket, controller (instance) and channel (slot) find
       the row, and the printed letter is the row's, 1 being A. The record's own link field is not
       used. */
    const pl_dimm_row* dimm = physloc_find_dimm(d->socket, d->instance, d->slot, PL_NONE);
    if (!dimm) return PHYSLOC_INVALID_PHYSLOC;
    if (d->dimm_group > 1) return PHYSLOC_INVALID_DIMM_GROUP;
    return put(out, space, NULL, f, RU, U(d->socket), 'A' + dimm->letter - 1, U(d->dimm_group));
  }
  if (d->type == T_MEM_CONTROLLER) return put(out, space, NULL, f, RU, U(d->socket), U(d->instance));
  return put(out, space, NULL, f, RU, U(d->socket), U(d->slot));
}

static physloc_rtn_t print_root_port(size_t space, const char* f, char* out, rec_t* d) {
  const char* text = NULL;
  if (d->slot == 0) {
    /* Slot 0 is accepted only if the slot table has a row for it with this socket and root port.
       Other slot numbers are printed without a lookup. */
    if (!physloc_find_io_slot(0, d->socket, d->instance)) return PHYSLOC_INVALID_SLOT;
    /* Root ports 0 and 9 get a suffix on slot 0; any other port found there is printed without
       one. */
    if (d->instance == 0) text = "(pch)";
    else if (d->instance == 9) text = "(pch_uplink)";
  }
  size_t len = 0;
  physloc_rtn_t rc = put(out, space, &len, f, RU, U(d->socket), U(d->instance), U(d->slot));
  if (rc || !text) return rc;
  return suffix(out, space, len, f, text);
}

static physloc_rtn_t print_io(size_t space, const char* f, char* out, rec_t* d) {
  switch (d->type) {
    case T_PCIE_RISER:
    case T_DRIVE_SLOT_1_8:
#if !PL_LAYOUT1
    case T_DRIVE_SLOT:
    case T_DVD:
#endif
      return put(out, space, NULL, f, RU, U(d->slot));
    case T_CHASSIS_LAN:
    case T_CHASSIS_USB: return put(out, space, NULL, f, RU, U(d->instance));
    case T_CHASSIS_SERIAL:
    case T_CHASSIS_UART:
    case T_CHASSIS_VGA:
#if !PL_LAYOUT1
    case T_DISK_ASSEMBLY:
#endif
    case T_PCH: return put(out, space, NULL, f, RU);
#if PL_LAYOUT1
    case T_DRIVE_BAY: {
      /* Bays above 8 belong to the second box and are numbered from 1 again: slot 11 prints as bay
         3 followed by "(box2)", while slot 8 stays 8. */
      int box2 = d->slot > 8;
      size_t len = 0;
      physloc_rtn_t rc =
          put(out, space, &len, f, RU, U(d->socket), U(d->instance), box2 ? U(d->slot - 8) : U(d->slot));
      if (rc || !box2) return rc;
      return suffix(out, space, len, f, "(box2)");
    }
    case T_DVD:
#endif
    /* In the first layout a DVD drive is placed by socket and instance and shares this case; in
       the second it is printed by slot above. */
    case T_ROOT_COMPLEX: return put(out, space, NULL, f, RU, U(d->socket), U(d->instance));
    case T_EXTERNAL_DRIVE: return put(out, space, NULL, f, RU, U(d->socket), U(d->instance), U(d->slot));
    case T_IIO: return put(out, space, NULL, f, RU, U(d->socket));
    case T_ROOT_PORT: return print_root_port(space, f, out, d);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}

physloc_rtn_t physloc_get_geoid_string(uint32_t form, size_t space, const char* format, char* output,
                                       __physloc_data_t data) {
  CHECK_OUT(output, format);
  /* The record came by value, so the pointer refers to this call's own copy and must not be kept
     by the printer. */
  return print_geoid(form, space, format, output, &data);
}

#if PL_LAYOUT1
physloc_rtn_t physloc_get_cpu_string(uint32_t form, size_t space, const char* format, char* output,
                                     __physloc_data_t data) {
  CHECK_OUT(output, format);
  return print_cpu(form, space, format, output, &data);
}
#else
physloc_rtn_t physloc_get_cpu_string(size_t space, const char* format, char* output, __physloc_data_t data) {
  CHECK_OUT(output, format);
  /* The form is not part of this layout's signature; print_cpu ignores it here, so 0 has no
     effect. */
  return print_cpu(0, space, format, output, &data);
}
#endif

/* The class name is pasted into both the exported name and the printer's name, so a new class
   needs a matching print_ function without a form argument. The geoid and cpu classes take the
   form and are written out above. */
#define EXPORT(cls)                                                                                     \
  physloc_rtn_t physloc_get_##cls##_string(size_t space, const char* format, char* output,              \
                                           __physloc_data_t data) {                                     \
    CHECK_OUT(output, format);                                                                          \
    return print_##cls(space, format, output, &data);                                                   \
  }

EXPORT(pdh)
EXPORT(power)
EXPORT(fabric)
EXPORT(platform)
EXPORT(memory)
EXPORT(io)

physloc_rtn_t pl_print_class(unsigned cls, uint32_t form, size_t space, const char* format, char* out,
                             const __physloc_data_t* d) {
  /* The pointers are not checked on this path, so out, format and d must be valid. Class 2 has no
     printer and ends in the default with the classes above 8. */
  switch (cls) {
    case 0: return print_geoid(form, space, format, out, d);
    case 1: return print_cpu(form, space, format, out, d);
    case 3: return print_pdh(space, format, out, d);
    case 4: return print_power(space, format, out, d);
    case 5: return print_fabric(space, format, out, d);
    case 6: return print_platform(space, format, out, d);
    case 7: return print_memory(space, format, out, d);
    case 8: return print_io(space, format, out, d);
    default: return PHYSLOC_NOT_IMPLEMENTED;
  }
}
