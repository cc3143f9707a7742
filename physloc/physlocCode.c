/*
 * physlocCode.c: the top-level operations of a physical-location library:
 * record set-up, encoding and decoding by dispatch, the four text forms,
 * result texts and the fabric cable mappers.
 */
#include <stdio.h>
#include <string.h>

#include "physlocInternal.h"

/* Converts location records to 64-bit codes and back, prints codes as text, and maps one end of a
   cable to the other. Decoding resets the record, checks the fixed bytes of the kind and then
   calls the class decoder chosen by the high nibble of byte 0; text output and the cable mappers
   both start with that decode. No state is kept between calls. The table below is indexed by
   physloc_rtn_t and must keep the order of the enum: entry 5 is the text of
   PHYSLOC_INVALID_PHYSLOC. */
static const char* const physloc_rtn_strings[] = {
    "success",
    "not implemented",
    "bad pointer",
    "invalid slot",
    "cannot execute",
    "invalid physloc",
    "invalid rack",
    "invalid U position",
    "invalid DIMM group",
    "invalid CPU core",
    "invalid CPU link",
    "invalid link",
    "invalid instance",
    "invalid version",
    "invalid CPU socket",
    "invalid fabric port",
    "invalid hub",
    "invalid hublet",
    "invalid vrm",
};

/* The version is checked first, so a wrong version with a null record gives
   PHYSLOC_INVALID_VERSION. The 0xFF fill marks the one-byte fields as not given and leaves vrm_id
   all ones; type alone uses 0 for none. */
physloc_rtn_t physloc_init_data(__physloc_data_t* data, uint8_t version) {
  if (version != PHYSLOC_DATA_VERSION) return PHYSLOC_INVALID_VERSION;
  if (!data) return PHYSLOC_BAD_POINTER;
  memset(data, 0xFF, sizeof *data);
  data->type = 0;
  return PHYSLOC_SUCCESS;
}

physloc_rtn_t physloc_encode(const __physloc_data_t* data, unsigned long long* out) {
  if (!data || !out) return PHYSLOC_BAD_POINTER;
  *out = PL_PREFILL;
  /* The code is already prefilled at this point, so a refused type still overwrites the caller's
     value. */
  if (data->type == 0 || data->type > PL_TYPE_MAX) return PHYSLOC_NOT_IMPLEMENTED;
  return pl_encode_type(data, out);
}

/* Bit n of m->bytes selects byte n of the code, and each selected byte must be 0xFF or 0x00 as
   all_ones says. With bytes 0x60 and all_ones set, bytes 5 and 6 must both be 0xFF. */
static int mask_holds(const pl_kind_mask* m, unsigned long long value) {
  uint8_t want = m->all_ones ? 0xFF : 0x00;
  for (unsigned n = 0; n < 8; ++n)
    if ((m->bytes & (1u << n)) && pl_byte(value, n) != want) return 0;
  return 1;
}

physloc_rtn_t physloc_decode(unsigned long long value, __physloc_data_t* data) {
  if (!data) return PHYSLOC_BAD_POINTER;
  /* The class decoders do not touch fields their kind lacks, so the reset has to come first. */
  physloc_init_data(data, PHYSLOC_DATA_VERSION);
  const pl_kind_mask* mask = pl_find_kind_mask(pl_byte(value, 0));
  if (!mask || !mask_holds(mask, value)) return PHYSLOC_INVALID_PHYSLOC;
  return pl_decode_class(pl_byte(value, 0) >> 4, value, data);
}

physloc_rtn_t physloc_get_string(uint32_t format, unsigned long long value, char* buffer) {
  if (format > PHYSLOC_FORM_GEOID) return PHYSLOC_NOT_IMPLEMENTED;
  if (!buffer) return PHYSLOC_BAD_POINTER;
  __physloc_data_t d;
  if (physloc_decode(value, &d) != PHYSLOC_SUCCESS) return PHYSLOC_INVALID_PHYSLOC;
  const pl_type_row* row = pl_find_type(d.type);
  if (!row) return PHYSLOC_NOT_IMPLEMENTED;

  const char* path = row->path;
  const char* name = row->name;
  /* VRMs share one type, so path and name come from the row of the individual VRM; the numeric and
     geoid texts still come from the type's row. */
  if (d.type == T_VRM) {
    const physloc_vrm_t* vrm = pl_find_vrm(d.vrm_id);
    if (!vrm) return PHYSLOC_INVALID_VRM;
    path = vrm->path;
    name = vrm->name;
  }

  char* out = buffer;
  size_t space = PHYSLOC_STRING_SIZE;
  const char* text;
  switch (format) {
    case PHYSLOC_FORM_PATH: text = path; break;
    case PHYSLOC_FORM_NUMERIC: text = row->numeric; break;
    case PHYSLOC_FORM_NAME: {
      int n = snprintf(buffer, space, "%s-", name);
      /* the numeric part needs at least its terminator behind the prefix */
      if (n < 0 || (size_t)n >= space) return PHYSLOC_CANNOT_EXECUTE;
      /* out now points at the prefix's terminator, which the numeric part overwrites. A name of 5
         characters gives n = 6 and leaves 58 of the 64 bytes. */
      out += n;
      space -= (size_t)n;
      text = row->numeric;
      break;
    }
    default: text = row->geoid; break;
  }
  return pl_print_class(pl_byte(value, 0) >> 4, format, space, text, out, &d);
}

const char* physloc_get_rtn_string(physloc_rtn_t code) {
  int c = (int)code;
  if (c < 0 || (size_t)c >= sizeof physloc_rtn_strings / sizeof physloc_rtn_strings[0]) return "";
  return physloc_rtn_strings[c];
}

/* Decode, check the type, let change() turn the record into the other
   end of the cable and encode that. */
static physloc_rtn_t remap(unsigned long long value, __physloc_data_t* data, unsigned long long* out,
                           uint32_t type, int (*change)(__physloc_data_t*)) {
  /* The caller's record is changed in place: on success it describes the other end of the cable,
     and after a failed encode it has already been altered. Decode errors pass through as they are;
     later failures become PHYSLOC_INVALID_PHYSLOC. */
  physloc_rtn_t rc = physloc_decode(value, data);
  if (rc != PHYSLOC_SUCCESS) return rc;
  if (data->type != type || !change(data)) return PHYSLOC_INVALID_PHYSLOC;
  if (physloc_encode(data, out) != PHYSLOC_SUCCESS) return PHYSLOC_INVALID_PHYSLOC;
  return PHYSLOC_SUCCESS;
}

#if PL_LAYOUT1
/* CPU UPI link → external UPI connector (the decoder put the connector
   into instance). */
static int upi_to_connector(__physloc_data_t* d) {
  d->link = d->instance;
  d->instance = PL_NONE;
  d->type = T_EUPI;
  return 1;
}

/* External UPI connector → the CPU UPI link behind it. */
static int connector_to_upi(__physloc_data_t* d) {
  const pl_upi_row* upi = pl_upi_by_connector(d->link);
  if (!upi) return 0;
  /* hub and hublet need no change, because the fabric decoder already took them from the socket
     row of this connector. */
  d->socket = upi->socket;
  d->link = upi->link;
  d->type = T_UPI;
  return 1;
}

physloc_rtn_t physloc_get_fabric_connector(unsigned long long value, __physloc_data_t* data,
                                           unsigned long long* out) {
  return remap(value, data, out, T_UPI, upi_to_connector);
}

physloc_rtn_t physloc_get_fabric_port(unsigned long long value, __physloc_data_t* data, unsigned long long* out) {
  return remap(value, data, out, T_EUPI, connector_to_upi);
}
#else
/* Fabric port → the tessamik connector its cable leads to. */
static int port_to_connector(__physloc_data_t* d) {
  /* instance and link together are the key, so the lookup must run before either is overwritten. */
  const pl_fabric_port_row* row = pl_fabric_port_by_pair(d->instance, d->link);
  if (!row) return 0;
  d->instance = PL_NONE;
  d->link = row->connector;
  d->type = T_TESSAMIK;
  return 1;
}

/* Tessamik connector → the fabric port behind it. */
static int connector_to_port(__physloc_data_t* d) {
  const pl_fabric_port_row* row = pl_fabric_port_by_connector(d->link);
  if (!row) return 0;
  d->instance = row->quad;
  d->link = row->port;
  d->type = T_KVPR_PORT;
  return 1;
}

physloc_rtn_t physloc_get_fabric_connector(unsigned long long value, __physloc_data_t* data,
                                           unsigned long long* out) {
  return remap(value, data, out, T_KVPR_PORT, port_to_connector);
}

physloc_rtn_t physloc_get_fabric_port(unsigned long long value, __physloc_data_t* data, unsigned long long* out) {
  return remap(value, data, out, T_TESSAMIK, connector_to_port);
}
#endif
