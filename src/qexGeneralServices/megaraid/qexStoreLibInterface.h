// Process-wide binding to Broadcom's storelib: loads the library once by its
// bare name, initialises it, passes every command to its one entry point and
// keeps a cache of controller, logical-drive and physical-drive records that
// cacheBuild rebuilds and the getters hand out as copies.
//
// Each table has a current and a previous copy. Readers that cannot take the
// cache lock within 6 seconds read the previous copy, which has a lock of its
// own. A failed storelib command keeps what was known of the device it asked
// about.
#ifndef QEX_STORE_LIB_INTERFACE_H
#define QEX_STORE_LIB_INTERFACE_H

#include "qexStorelibCacheTicket.h"
#include "qexStorelibTypes.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class qexStoreLibInterface {
 public:
  struct CTRL_INFO {
    std::string firmwareVersion;
    uint32_t controllerId = 0;
    std::string serialNumber;
    uint32_t boardId = 0;
    uint32_t chipsetId = 0;
    std::string protocol;
    std::string pciLocation;
  };
  struct LD_INFO {
    uint32_t targetId = 0;
    std::string durableName;
    std::string raidLevel;
    uint64_t capacityBytes = 0;
    std::string state;
    uint32_t health = 0;
    std::vector<std::string> drives;
  };
  struct PD_INFO {
    std::string serialNumber;
    std::string model;
    uint64_t capacityBytes = 0;
    std::string protocol;
    std::string mediaType;
    std::string revision;
    uint32_t slotNumber = 0;
    uint32_t enclosureDeviceId = 0;
    std::string firmwareState;
    uint32_t health = 0;
    uint32_t deviceId = 0;
    std::string manufacturer;
    uint32_t vendorLogRetryCount = 0;
    uint32_t serialRetryCount = 0;
    std::list<std::string> connectorNames;
  };
  using PDMap = std::map<uint32_t, std::vector<PD_INFO>>;
  using LDMap = std::map<uint32_t, std::vector<LD_INFO>>;

  // Binding health codes.
  enum : uint32_t { HEALTH_OK = 1, HEALTH_WARNING = 2, HEALTH_UNKNOWN = 3, HEALTH_CRITICAL = 4 };

  static qexStoreLibInterface& getInstance();
  qexStoreLibInterface() = default;

  // Loading, initialisation and the controller lists.
  bool qexStoreInit();
  uint32_t InitializeLibraryMR();
  void mergeControllerLists();
  uint32_t ProcessLibCommandCall(_SL_LIB_CMD_PARAM_T* param);
  uint32_t UnInitializeLibrary();
  void unloadDLL(int libraryType);
  void unloadDLLs();
  std::map<uint32_t, uint32_t> getCtrlList();
  bool takeLock();
  std::vector<CTRL_INFO> getControllerCollection();
  uint32_t getControllerID(std::string pciLocation);
  // The ids of the merged controller list, read under the cache lock.
  std::vector<uint32_t> listedControllerIds();

  // One rebuild per need. A ticket is the moment a caller asked for fresh
  // tables (qexStorelibCacheTicket); cacheBuild rebuilds only the asked
  // tables that no rebuild begun since that moment has refreshed. Rebuilds
  // begin and end under the cache lock.
  using CacheTicket = qexStorelibCacheTicket;
  enum class Tables { None, Controllers, Drives, Volumes, All };
  // The tables an event of this locale asks for: "CTRL_EVENT", "PD_EVENT"
  // and "LD_EVENT" their own table, any other locale none.
  static Tables tablesForLocale(const std::string& locale);
  CacheTicket cacheTicket() const;
  void cacheBuild(Tables tables, const CacheTicket& askedAt);
  // Asks now.
  void cacheBuild(Tables tables) { cacheBuild(tables, cacheTicket()); }

  // Commands addressing the controller at the selected position.
  uint32_t getCtrlInfoFunc(_MR_CTRL_INFO* info);
  uint32_t GetMFCMFG(_MR_MFC_MFG* mfg, uint8_t mailbox0);
  uint32_t getCtrlSafeID(char* safeId);
  uint32_t GetPDListFunc(_MR_PD_LIST* list, uint32_t size);
  uint32_t FirePDInfo(_MR_PD_INFO* info, uint16_t deviceId);
  uint32_t PDInfo(_MR_PD_INFO* info, uint16_t deviceId) { return FirePDInfo(info, deviceId); }
  uint32_t FireLDInfo(_MR_LD_INFO* info, uint8_t targetId);
  uint32_t GetEnclListFunc(void* list);

  // Controller and logical-drive records.
  std::string getControllerSerialNo();
  std::string getCtrlPCILoc();
  std::string getCtrlFWVersion();
  void buildControllerInfo();
  void buildLDInfo();
  std::vector<std::string> getPDInLD(uint8_t targetId);
  int GetUserDataBlockSizeOfPdInLD(int targetId);
  static std::string getRAIDLevelString(uint8_t primary, uint8_t qualifier, uint8_t secondary, uint8_t spanDepth);
  static std::string getLDStateString(uint16_t state);
  static uint32_t getLDHealth(uint16_t state);
  static std::string getFWStateString(uint16_t state);
  static uint32_t getHealth(uint16_t state);
  CTRL_INFO getControllerInventory(uint32_t controllerId);
  std::vector<LD_INFO> getLDInventoryForCtrl(uint32_t controllerId);
  std::vector<PD_INFO> getPDInventoryForCtrl(uint32_t controllerId);

  // Physical-drive records.
  void buildPDInfo();
  void populateDiskSerialNumber(PD_INFO& drive, const PDMap& previous, const _MR_PD_INFO& info,
                                const std::pair<const uint32_t, uint32_t>& controller);
  void setDriveVendorName(const _MR_PD_INFO& info, const PDMap& previous, PD_INFO& drive,
                          const std::pair<const uint32_t, uint32_t>& controller);
  bool FireATAReadLogExt(int deviceId, int logAddress, char* buffer, unsigned long* length);
  uint32_t fireSCSIVPDInquiry(int deviceId, int pageCode, unsigned char* buffer, unsigned long& length);
  void resetSerialRetryCount(uint32_t controllerId, uint16_t deviceId);

  // Connector discovery of a drive; the four slots cache one controller's
  // tables for the length of a rebuild (null: read every time).
  struct ConnectorTables {
    std::unique_ptr<_MR_CTRL_INFO> ctrlInfo;
    std::unique_ptr<_MR_SAS_CONNECTORS> connectors;
    std::unique_ptr<_MR_PCIE_LANE_CONNECTIONS> lanes;
    std::unique_ptr<_MR_SAS_PHY_CONNECTIONS> phys;
  };
  void sendDCMDPassThru(uint32_t controllerId, _SL_DCMD_INPUT_T& input, const std::string& what);
  void readSASConnectorsInfo(uint32_t controllerId, _MR_SAS_CONNECTORS& table);
  void readLaneConnectionsInfo(uint32_t controllerId, _MR_PCIE_LANE_CONNECTIONS& table);
  void readPhyConnectionsInfo(uint32_t controllerId, _MR_SAS_PHY_CONNECTIONS& table);
  void discoverConnectionIndicesForSASOrSATAPort(uint32_t controllerId, uint16_t deviceId, uint8_t port,
                                                 uint8_t maximum, std::list<uint8_t>& indices,
                                                 std::unique_ptr<_MR_SAS_PHY_CONNECTIONS>* slot);
  void discoverConnectionIndicesForNVMePort(uint32_t controllerId, uint16_t deviceId, uint8_t port, uint8_t maximum,
                                            std::list<uint8_t>& indices,
                                            std::unique_ptr<_MR_PCIE_LANE_CONNECTIONS>* slot);
  void discoverDriveConnectorNamesForPort(uint32_t controllerId, uint16_t deviceId, uint8_t interfaceType,
                                          uint8_t port, std::list<std::string>& names, ConnectorTables* tables);
  void discoverDriveConnectorNames(uint32_t controllerId, uint16_t deviceId, std::list<std::string>& names,
                                   ConnectorTables* tables, const _MR_PD_INFO* driveInfo);

  // Class-wide state.
  static void* dllInstanceMR;
  static qexProcessLibCommandFn pfnProcessLibCommandMR;
  static qexProcessLibCommandFn pfnProcessLibCommand;
  static std::atomic<uint32_t> libMRPresent;
  static std::atomic<uint32_t> initializeMRsuccessful;
  static std::atomic<uint8_t> doNotRetryLibLoad;
  static _SL_CTRL_LIST_T gCtrlListMR;
  static _SL_CTRL_LIST_T gCtrlList;
  static std::mutex cache_lock;

  // Test access to the selected position and the position map.
  int32_t getSelectedPosition() const { return selectedPosition; }
  void setSelectedPosition(int32_t position) { selectedPosition = position; }

 private:
  uint32_t selectedControllerId() const;
  uint32_t issue(uint8_t type, uint8_t command, void* data, uint32_t size, uint16_t deviceId = 0,
                 uint8_t targetId = 0);
  // As issue, with the data sent as the caller filled it.
  uint32_t send(uint8_t type, uint8_t command, void* data, uint32_t size, uint16_t deviceId = 0,
                uint8_t targetId = 0);
  uint32_t dcmd(uint32_t opcode, void* data, uint32_t size, uint8_t mailbox0);
  bool buildOnePD(uint16_t deviceId, const std::pair<const uint32_t, uint32_t>& controller, const PDMap& previous,
                  ConnectorTables& tables, PD_INFO& record);
  bool buildOneLD(uint8_t targetId, LD_INFO& record);
  template <typename T>
  std::vector<T> copyForController(const std::map<uint32_t, std::vector<T>>& current,
                                   const std::map<uint32_t, std::vector<T>>& previous, uint32_t controllerId);

  std::atomic<uint64_t> controllersBegun{0}, drivesBegun{0}, volumesBegun{0};

  int32_t selectedPosition = 0;
  std::map<uint32_t, uint32_t> ctrlPositionMap;
  bool ctrlListGood = false;  // the last controller-list command answered
  std::vector<CTRL_INFO> ctrlInfoList, prevCtrlInfoList;
  LDMap ldMap, prevLdMap;
  PDMap pdMap, prevPdMap;
  std::mutex previousLock;  // guards the three previous tables
};

#endif
