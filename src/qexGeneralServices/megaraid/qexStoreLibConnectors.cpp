// Drive connector discovery: a drive's ports lead through the controller's
// SAS PHY or PCIe lane table to connector indices, and the connector table
// names them.
#include "qexBroadcomExceptions.h"
#include "qexStoreLibInterface.h"
#include "qexStorelibText.h"

#include "qexLog.h"

#include <algorithm>
#include <cstring>

namespace {
// Finds the names of the connectors that a drive hangs on. discoverDriveConnectorNames takes up to
// two SAS addresses from the drive info, derives a port number for each, and passes it to
// discoverDriveConnectorNamesForPort. That method matches the port against the lane table for NVMe
// or the PHY table for SAS and SATA, then looks up the resulting indices in the connector table.
// Tables are read from the controller through sendDCMDPassThru, which throws on failure. A caller
// may pass ConnectorTables to reuse tables between calls; its slots are filled only after a table
// has been read and used.
const char* const TAG = "LSI_DRIVE_CONNECTOR";

template <typename T>
const T& fromSlot(std::unique_ptr<T>* slot, T& local, void (*read)(qexStoreLibInterface&, uint32_t, T&),
                  qexStoreLibInterface& lib, uint32_t controllerId) {
  // Returns the cached table if there is one and otherwise fills local. The reference may
  // therefore point to the caller's local, which must live as long as the result is used. The slot
  // is not filled here; keep() does that later.
  if (slot && *slot) return **slot;
  read(lib, controllerId, local);
  return local;
}

template <typename T>
void keep(std::unique_ptr<T>* slot, const T& table) {
  // Copies the table only into an empty slot. If the table came from the slot itself, the slot is
  // not empty and nothing is copied, so the reference stays valid.
  if (slot && !*slot) slot->reset(new T(table));
}

void readPhys(qexStoreLibInterface& lib, uint32_t id, _MR_SAS_PHY_CONNECTIONS& t) { lib.readPhyConnectionsInfo(id, t); }
void readLanes(qexStoreLibInterface& lib, uint32_t id, _MR_PCIE_LANE_CONNECTIONS& t) {
  lib.readLaneConnectionsInfo(id, t);
}
void readConnectors(qexStoreLibInterface& lib, uint32_t id, _MR_SAS_CONNECTORS& t) { lib.readSASConnectorsInfo(id, t); }

uint32_t clampedCount(uint32_t count, const char* what) {
  // The count comes from the controller and bounds a loop over a fixed array, so a larger value is
  // cut to the array limit and logged, and the lookup goes on.
  if (count <= QEX_MR_MAX_PHYS) return count;
  QEX_LOG_ERROR(TAG, "%s reports %u entries; only %zu are read.", what, count, QEX_MR_MAX_PHYS);
  return QEX_MR_MAX_PHYS;
}

// Adds one index once, up to the maximum.
void addIndex(std::list<uint8_t>& indices, uint8_t index, uint8_t maximum, uint32_t controllerId, uint16_t deviceId,
              const char* kind, uint8_t port) {
  // Several PHYs or lanes of one port can lead to the same connector; indices 0, 0, 1 end up as 0,
  // 1.
  if (std::find(indices.begin(), indices.end(), index) != indices.end()) return;
  QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: %s Port [0x%02hhx]: Found new connection index [%hhu].",
                controllerId, deviceId, kind, port, index);
  // maximum is the connector count of the controller, so the list cannot grow longer than the
  // connector table claims to be. An index beyond that is logged and dropped without an exception.
  if (indices.size() < maximum) {
    indices.push_back(index);
    QEX_LOG_DEBUG(TAG,
                  "Controller ID [%u]; PD Device ID [%hu]: %s Port [0x%02hhx]: Added new connection index [%hhu] to "
                  "list.",
                  controllerId, deviceId, kind, port, index);
  } else {
    QEX_LOG_DEBUG(TAG,
                  "Controller ID [%u]; PD Device ID [%hu]: %s Port [0x%02hhx]: Internal Error: Too many known "
                  "connection indices! (%zu >= %hhu)",
                  controllerId, deviceId, kind, port, indices.size(), maximum);
  }
}
}  // namespace

// Wraps a prepared DCMD in a library command and turns any nonzero return code into an exception,
// so a normal return means success. The text in what is used only for the log and the exception
// message.
void qexStoreLibInterface::sendDCMDPassThru(uint32_t controllerId, _SL_DCMD_INPUT_T& input, const std::string& what) {
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_PASSTHRU;
  param.cmd = qexStorelib::PASSTHRU_DCMD;
  param.ctrlId = controllerId;
  // This is the size of the DCMD input record, not of the table; the table's own size and address
  // travel inside the input.
  param.dataSize = sizeof input;
  param.pData = &input;
  uint32_t rc = ProcessLibCommandCall(&param);
  if (rc == 0) return;
  if (rc == qexStorelib::STATUS_INVALID_CTRL)
    QEX_LOG_DEBUG(TAG, "Invalid controller (ID: [%u]) when retrieving %s! (0x%x)", controllerId, what.c_str(), rc);
  else
    QEX_LOG_DEBUG(TAG, "ProcessLibCommandCall failed on controller (ID: [%u]) when retrieving %s! (0x%x)",
                  controllerId, what.c_str(), rc);
  throw qexBroadcom::StorelibAPIFailureException(
      rc, "Failure during " + what + "! (rval=" + std::to_string(static_cast<int32_t>(rc)) + ")");
}

namespace {

void readTable(qexStoreLibInterface& lib, uint32_t controllerId, uint32_t opcode, void* table, uint32_t size,
               const char* what) {
  // Clears the table before the call, so entries the controller does not fill read as zero, and a
  // count left unwritten means an empty table.
  std::memset(table, 0, size);
  _SL_DCMD_INPUT_T input{};
  // Must be the full size of the table type, since the transfer goes straight into the memory that
  // pData names.
  input.dataTransferLength = size;
  input.opCode = opcode;
  input.flags = 2;
  input.pData = table;
  lib.sendDCMDPassThru(controllerId, input, what);
}

}  // namespace

// The three table reads differ only in opcode, table type and message text. Each throws through
// sendDCMDPassThru if the command fails, and then the table must not be used.
void qexStoreLibInterface::readSASConnectorsInfo(uint32_t controllerId, _MR_SAS_CONNECTORS& table) {
  readTable(*this, controllerId, qexStorelib::OPCODE_SAS_CONNECTORS, &table, sizeof table, "SAS connectors info");
}

void qexStoreLibInterface::readLaneConnectionsInfo(uint32_t controllerId, _MR_PCIE_LANE_CONNECTIONS& table) {
  readTable(*this, controllerId, qexStorelib::OPCODE_LANE_CONNECTIONS, &table, sizeof table,
            "PCIe lane connections info");
}

void qexStoreLibInterface::readPhyConnectionsInfo(uint32_t controllerId, _MR_SAS_PHY_CONNECTIONS& table) {
  readTable(*this, controllerId, qexStorelib::OPCODE_PHY_CONNECTIONS, &table, sizeof table,
            "SAS PHY connections info");
}

void qexStoreLibInterface::discoverConnectionIndicesForSASOrSATAPort(uint32_t controllerId, uint16_t deviceId,
                                                                     uint8_t port, uint8_t maximum,
                                                                     std::list<uint8_t>& indices,
                                                                     std::unique_ptr<_MR_SAS_PHY_CONNECTIONS>* slot) {
  _MR_SAS_PHY_CONNECTIONS local;
  // An exception from the read leaves the method here, before keep(), so a failed read is not
  // cached.
  const _MR_SAS_PHY_CONNECTIONS& table = fromSlot(slot, local, readPhys, *this, controllerId);
  uint32_t count = clampedCount(table.count, "SAS PHY connections table");
  for (uint32_t i = 0; i < count; ++i) {
    const _MR_SAS_PHY_CONNECTION& phy = table.phy[i];
    // Bit 17 marks the port number as valid and bits 11 to 16 hold it. For portBits 0x22800 the
    // valid bit is set and (0x22800 >> 11) & 0x3F = 5.
    bool valid = (phy.portBits >> 17) & 1;
    uint8_t number = (phy.portBits >> 11) & 0x3F;
    if (!valid || number != port) {
      QEX_LOG_DEBUG(TAG,
                    "Controller ID [%u]; PD Device ID [%hu]: SAS/SATA Port [0x%02hhx]:Skipping PHY without valid SAS "
                    "port # or non-matching PHY.",
                    controllerId, deviceId, port);
      continue;
    }
    QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: SAS/SATA Port [0x%02hhx]: Found valid & matching PHY.",
                  controllerId, deviceId, port);
    // The loop goes on after a match, because a wide port has several PHYs that may lead to
    // different connectors.
    addIndex(indices, phy.connectorIndex, maximum, controllerId, deviceId, "SAS/SATA", port);
  }
  keep(slot, table);
}

void qexStoreLibInterface::discoverConnectionIndicesForNVMePort(uint32_t controllerId, uint16_t deviceId, uint8_t port,
                                                                uint8_t maximum, std::list<uint8_t>& indices,
                                                                std::unique_ptr<_MR_PCIE_LANE_CONNECTIONS>* slot) {
  _MR_PCIE_LANE_CONNECTIONS local;
  const _MR_PCIE_LANE_CONNECTIONS& table = fromSlot(slot, local, readLanes, *this, controllerId);
  uint32_t count = clampedCount(table.count, "PCIe lane connections table");
  for (uint32_t i = 0; i < count; ++i) {
    const _MR_PCIE_LANE_CONNECTION& lane = table.lane[i];
    // The layout differs from the PHY table: bit 7 is the valid flag and bits 1 to 6 hold the
    // number. For linkBits 0x86 the flag is set and the number is 3.
    bool valid = (lane.linkBits >> 7) & 1;
    uint8_t number = (lane.linkBits >> 1) & 0x3F;
    // Unlike a PHY, a lane must also have a device attached; a matching link number alone is not
    // enough.
    if (lane.attached == 0 || !valid || number != port) {
      QEX_LOG_DEBUG(TAG,
                    "Controller ID [%u]; PD Device ID [%hu]: NVMe Port [0x%02hhx]:Skipping lane with invalid link #, "
                    "lane without device or non-matching lane.",
                    controllerId, deviceId, port);
      continue;
    }
    QEX_LOG_DEBUG(TAG,
                  "Controller ID [%u]; PD Device ID [%hu]: NVMe Port [0x%02hhx]: Found valid & matching lane with "
                  "device.",
                  controllerId, deviceId, port);
    addIndex(indices, lane.connectorIndex, maximum, controllerId, deviceId, "NVMe", port);
  }
  keep(slot, table);
}

void qexStoreLibInterface::discoverDriveConnectorNamesForPort(uint32_t controllerId, uint16_t deviceId,
                                                              uint8_t interfaceType, uint8_t port,
                                                              std::list<std::string>& names, ConnectorTables* tables) {
  _MR_SAS_CONNECTORS local;
  // Read before the lane or PHY table because its count limits how many indices are collected.
  // Without tables, each call reads it again from the controller.
  const _MR_SAS_CONNECTORS& connectors =
      fromSlot(tables ? &tables->connectors : nullptr, local, readConnectors, *this, controllerId);
  std::list<uint8_t> indices;
  uint8_t count = connectors.count;
  // Type 5 uses the lane table and types 2 and 3 the PHY table; any other value throws before the
  // connector table is cached.
  if (interfaceType == 5) {
    discoverConnectionIndicesForNVMePort(controllerId, deviceId, port, count, indices,
                                         tables ? &tables->lanes : nullptr);
  } else if (interfaceType == 2 || interfaceType == 3) {
    discoverConnectionIndicesForSASOrSATAPort(controllerId, deviceId, port, count, indices,
                                              tables ? &tables->phys : nullptr);
  } else {
    QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: Unrecognized drive interface type [%hhu]!",
                  controllerId, deviceId, interfaceType);
    throw qexBroadcom::UnrecognizedDriveInterfaceTypeException("Unrecognized drive interface type [" +
                                                              std::to_string(interfaceType) + "]!");
  }
  // Indices arrive in table order; sorting makes the names come out by ascending connector index.
  indices.sort();
  for (uint8_t index : indices) {
    // The index comes from another table, so it is checked against both the reported count and the
    // array size. Either one alone could let a bad index read past valid entries.
    if (index >= count || index >= QEX_MR_MAX_CONNECTORS) continue;
    const _MR_SAS_CONNECTOR& c = connectors.connectors[index];
    names.push_back(qexStorelibText::field(c.name, sizeof c.name));
    QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: Port [0x%02hhx]: Found connector [%s].", controllerId,
                  deviceId, port, names.back().c_str());
  }
  if (tables) keep(&tables->connectors, connectors);
}

void qexStoreLibInterface::discoverDriveConnectorNames(uint32_t controllerId, uint16_t deviceId,
                                                       std::list<std::string>& names, ConnectorTables* tables,
                                                       const _MR_PD_INFO* driveInfo) {
  // Names from an earlier call are dropped first, which also makes the empty test at the end speak
  // for this drive alone.
  names.clear();
  _MR_CTRL_INFO localCtrl;
  // Uses the cached controller info when present; otherwise ctrl points to localCtrl, which is
  // copied into the cache only at the end.
  const _MR_CTRL_INFO* ctrl = tables && tables->ctrlInfo ? tables->ctrlInfo.get() : nullptr;
  if (!ctrl) {
    uint32_t rc = getCtrlInfoFunc(&localCtrl);
    if (rc != 0) {
      QEX_LOG_DEBUG(TAG, "Failed to retrieve controller info for controller ID [%u]! (0x%x)", controllerId, rc);
      throw qexBroadcom::StorelibAPIFailureException(
          rc, "MR_CTRL_INFO retrieval failed! (" + std::to_string(static_cast<int32_t>(rc)) + ")");
    }
    ctrl = &localCtrl;
  }
  _MR_PD_INFO localPd;
  // A caller that already has the drive info saves this query. Failure here, as with the
  // controller info, ends the method, since no port could be worked out.
  if (!driveInfo) {
    uint32_t rc = FirePDInfo(&localPd, deviceId);
    if (rc != 0) {
      QEX_LOG_DEBUG(TAG, "Failed to retrieve drive info for PD (DeviceID: [%hu]) on controller (ID: [%u])! (0x%x)",
                    deviceId, controllerId, rc);
      throw qexBroadcom::StorelibAPIFailureException(
          rc, "MR_PD_INFO retrieval failed! (" + std::to_string(static_cast<int32_t>(rc)) + ")");
    }
    driveInfo = &localPd;
  }
  // These two flags choose how the port number is read below; the flag for more than 16 PHYs is
  // tested first and wins if both are set.
  bool more16 = (ctrl->adapterOperations2027 >> 2) & 1;
  bool more8 = (ctrl->adapterOperations1506 >> 2) & 1;
  for (size_t path = 0; path < 2; ++path) {
    // Zero means the path is unused. The other path is still tried, so a drive with one connection
    // works with either index.
    uint64_t address = driveInfo->sasAddr[path];
    if (address == 0) {
      QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: SAS address @ index [%zu] is not valid!",
                    controllerId, deviceId, path);
      continue;
    }
    uint8_t port;
    if (more16) {
      // Here each path has a whole byte for its port number, as four bits could not express
      // numbers above 15.
      port = driveInfo->connectedPortNumbers[path];
    } else if (more8) {
      // Each path has four bits, path 0 the lowest: a value of 0x52 gives port 2 for path 0 and
      // port 5 for path 1.
      port = (driveInfo->connectedPortBitmap >> (4 * path)) & 0x0F;
    } else {
      QEX_LOG_WARNING(TAG,
                      "Unable to determine connector names for drive (Device ID: [%hu]), since the # of PHYs "
                      "supported by the controller (ID: [%u]) cannot be determined!",
                      deviceId, controllerId);
      // Thrown outside the try block below, so it ends the whole method: the flags belong to the
      // controller and would be the same for the second path.
      throw qexBroadcom::NoPhysSupportedException("ctrlHasMoreThan16Phys and ctrlHasMoreThan8Phys are false!");
    }
    try {
      // Collected apart from names, so a port that throws halfway adds nothing to the result.
      std::list<std::string> found;
      discoverDriveConnectorNamesForPort(controllerId, deviceId, driveInfo->interfaceType, port, found, tables);
      // Names are appended per path without comparing them, so two ports that lead to one
      // connector list its name twice.
      names.insert(names.end(), found.begin(), found.end());
      QEX_LOG_DEBUG(TAG,
                    "Controller ID [%u]; PD Device ID [%hu]; SAS address [0x%016lx]: Found [%zu] connector names for "
                    "port # [0x%02hhx]. Total # connector names is [%zu].",
                    controllerId, deviceId, static_cast<unsigned long>(address), found.size(), port, names.size());
    } catch (const qexBroadcom::Exception& e) {
      // A failed path is only logged and the loop continues, so one working path is enough for a
      // result.
      QEX_LOG_DEBUG(TAG,
                    "Failed to determine drive connector name(s) for PD (Device ID: [%hu]) at connected port number "
                    "[0x%02hhx] with SAS address [0x%016lx] on controller (ID: [%u])! (%s)",
                    deviceId, port, static_cast<unsigned long>(address), controllerId, e.what());
    }
  }
  if (!names.empty()) {
    // The controller info is cached only after at least one name was found, and an existing entry
    // is left alone.
    if (tables && !tables->ctrlInfo) tables->ctrlInfo.reset(new _MR_CTRL_INFO(*ctrl));
    return;
  }
  QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: No valid SAS address found!", controllerId, deviceId);
  // Reached whenever names is empty, which covers two zero addresses as well as paths whose lookup
  // threw or matched no connector.
  throw qexBroadcom::PhysicalDriveHasNoSASAddressException("No valid SAS address found!");
}
