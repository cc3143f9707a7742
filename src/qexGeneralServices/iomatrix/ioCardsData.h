// The I/O matrix held by the core library: known I/O cards by key, loaded
// once at start-up from the integrity-checked data file through the
// I/O-matrix plug-in, then only read (without a lock) by the device code.
#ifndef QEX_IO_CARDS_DATA_H
#define QEX_IO_CARDS_DATA_H

#include <mutex>
#include <string>

#include "qexIODevice.h"

class ioCardsData {
 public:
  static ioCardsData* getInstance();

  std::string getCSVPath();
  std::string getLibraryPath();
  // 0 when the map was filled, -1 on any failure (logged).
  int loadAndPopulateIOMatrixFromCSV();
  bool getHandleStatus();
  // The row filed under exactly this key, or null; the map keeps ownership.
  qexIODevice* queryIOMatrix(std::string key);

  ~ioCardsData();
  ioCardsData(const ioCardsData&) = delete;
  ioCardsData& operator=(const ioCardsData&) = delete;

 private:
  ioCardsData() = default;
  int loadWithPlugin(const std::string& path);
  void closeLibrary();
  void releaseDevices();

  qexIODeviceMap m_deviceMap;
  void* m_libraryHandle = nullptr;

  static ioCardsData* objInstance;
  static std::mutex interfaceLock;
};

#endif
