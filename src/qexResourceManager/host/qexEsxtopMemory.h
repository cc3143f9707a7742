// Reader of esxtop's batch output (CSV, one header line and value lines,
// each field quoted; a line may end in a comma and in a carriage return):
// the machine memory and the free memory columns, in megabytes.
#ifndef QEX_ESXTOP_MEMORY_H
#define QEX_ESXTOP_MEMORY_H

#include <string>

struct qexEsxtopMemory {
  long machineMBytes = 0;  // 0 when the column or its value is missing
  long freeMBytes = 0;

  static qexEsxtopMemory parse(const std::string& csv);
};

#endif
