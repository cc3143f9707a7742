// Builder of the I/O matrix: makes the row object of each known Type and
// files it under its keys. It owns its map's nodes, not the row objects,
// which the loader hands on to its caller.
#ifndef QEX_TOBRA2_IO_MATRIX_BUILDER_H
#define QEX_TOBRA2_IO_MATRIX_BUILDER_H

#include <map>
#include <string>
#include <vector>

#include "qexIODevice.h"
#include "qexIOMatrixBuilder.h"

class qexTobra2IOMatrixBuilder : public qexIOMatrixBuilder {
 public:
  // Throws the integer -1 when the device map cannot be allocated.
  qexTobra2IOMatrixBuilder();
  ~qexTobra2IOMatrixBuilder() override;
  qexTobra2IOMatrixBuilder(const qexTobra2IOMatrixBuilder&) = delete;
  qexTobra2IOMatrixBuilder& operator=(const qexTobra2IOMatrixBuilder&) = delete;

  bool buildIOCard(std::vector<std::string>& columns) override;
  void resetTobra2Map();
  qexIODeviceMap* getIOMatrixMap();

 private:
  template <class T>
  bool addIODeviceToMap(std::vector<std::string>& columns);

  qexIODeviceMap* m_deviceMap = nullptr;
  std::map<std::string, IODeviceBase::DeviceType> m_typeTable;
};

#endif
