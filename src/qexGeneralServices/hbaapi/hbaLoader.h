// The HBA API wrapper: loads the vendor libraries named in hba.conf, lists
// the adapters of all of them in one numbering and routes each call to the
// library that owns the adapter.
//
// An adapter handle is (library index << 16) | (vendor handle & 0xFFFF).
// Every handle HBA_OpenAdapter gives out keeps the vendor handle it was
// opened with, so each call and close reaches its own adapter; a handle is
// closed once (a second close, or a call after the close, is refused) and
// HBA_FreeLibrary closes the handles still open. Callers serialise all calls.
#ifndef QEX_HBA_LOADER_H
#define QEX_HBA_LOADER_H

#include "hbaapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEX_HBA_MAX_LIBRARIES 32
#define QEX_HBA_MAX_ADAPTERS 64
#define QEX_HBA_MAX_OPEN_HANDLES 256
#define QEX_HBA_CONF_PATH "/opt/ozrqex/data/hba.conf"

HBA_STATUS HBA_LoadLibrary(void);
HBA_STATUS HBA_FreeLibrary(void);
HBA_UINT32 HBA_GetVersion(void);
HBA_UINT32 HBA_GetNumberOfAdapters(void);
HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* adapterName);
HBA_HANDLE HBA_OpenAdapter(char* adapterName);
void HBA_CloseAdapter(HBA_HANDLE handle);
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, PHBA_ADAPTERATTRIBUTES attributes);
HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, PHBA_PORTATTRIBUTES attributes);
HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, PHBA_PORTSTATISTICS statistics);
HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredPortIndex,
                                           PHBA_PORTATTRIBUTES attributes);
HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWWN, PHBA_PORTATTRIBUTES attributes);
HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                              HBA_UINT32 responseSize);
void HBA_RefreshInformation(HBA_HANDLE handle);
void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex);
HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, PHBA_FCPTARGETMAPPING mapping);
HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, PHBA_FCPBINDING binding);
HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, PHBA_EVENTINFO buffer, HBA_UINT32* count);
HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, PHBA_MGMTINFO info);
HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, PHBA_MGMTINFO info);
HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response,
                        HBA_UINT32* responseSize);
HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcpLun, HBA_UINT8 evpd,
                               HBA_UINT32 pageCode, void* response, HBA_UINT32 responseSize, void* sense,
                               HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* response, HBA_UINT32 responseSize,
                              void* sense, HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcpLun, void* response,
                                HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize);

// The handle's library index (stored first) and the vendor handle it was
// opened with: 0; 3 for a library index of 32 or more or a handle that is
// not open; 1 when its library is not loaded.
HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, HBA_UINT32* libraryIndex, HBA_UINT32* vendorHandle);
// The path (256 bytes) of an adapter's library, its last vendor handle; the
// library's load handle, or NULL for an index not below the adapter count.
void* HBA_GetLibraryPath(HBA_UINT32 adapterIndex, char* path, HBA_UINT32* vendorHandle);

#ifdef __cplusplus
}
#endif

#endif
