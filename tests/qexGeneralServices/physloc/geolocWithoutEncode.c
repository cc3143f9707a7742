/* A libgeoloc1.so that lacks physloc_encode: only physloc_init_data. */
#include <string.h>

#include "physloc.h"

physloc_rtn_t physloc_init_data(__physloc_data_t* data, uint8_t version) {
  if (version != PHYSLOC_DATA_VERSION) return PHYSLOC_INVALID_VERSION;
  if (data == NULL) return PHYSLOC_BAD_POINTER;
  memset(data, 0xFF, sizeof *data);
  data->type = 0;
  return PHYSLOC_SUCCESS;
}
