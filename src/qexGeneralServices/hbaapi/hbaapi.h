/* Types, records and entry points of the Common HBA API, version 1, laid out
 * as the published standard defines them. The loader and the simulated vendor
 * library both take their definitions from here. */
#ifndef QEX_HBAAPI_H
#define QEX_HBAAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed-width types give the records and calls below one binary layout on both sides of a dlopen
   boundary. A vendor library exports a function of type HBARegisterLibraryFunc, which fills an
   HBA_ENTRYPOINTS table; the loader then calls through that table and passes these records by
   pointer. A change to a width, a field or an order here therefore breaks libraries that were
   built separately. */
typedef uint8_t HBA_UINT8;
typedef uint16_t HBA_UINT16;
typedef uint32_t HBA_UINT32;
typedef uint64_t HBA_UINT64;
typedef int64_t HBA_INT64;

/* Used both for the loader's packed handles and for a vendor's own. The compiler cannot tell them
   apart, so take care which one is passed on. 0 stands for a failed open. */
typedef HBA_UINT32 HBA_HANDLE;
typedef HBA_UINT32 HBA_STATUS;
typedef HBA_UINT32 HBA_PORTTYPE;
typedef HBA_UINT32 HBA_PORTSTATE;
typedef HBA_UINT32 HBA_PORTSPEED;
typedef HBA_UINT32 HBA_COS;
typedef HBA_UINT32 HBA_WWNTYPE;

/* The loader itself answers with 0, 1, 3 or 6; any other value reaches the caller from a vendor
   library. */
#define HBA_STATUS_OK 0
#define HBA_STATUS_ERROR 1
#define HBA_STATUS_ERROR_NOT_SUPPORTED 2
#define HBA_STATUS_ERROR_INVALID_HANDLE 3
#define HBA_STATUS_ERROR_ARG 4
#define HBA_STATUS_ERROR_ILLEGAL_WWN 5
#define HBA_STATUS_ERROR_ILLEGAL_INDEX 6

/* The states start at 1, so a zeroed port record holds none of them. */
#define HBA_PORTSTATE_UNKNOWN 1
#define HBA_PORTSTATE_ONLINE 2
#define HBA_PORTSTATE_OFFLINE 3
#define HBA_PORTSTATE_BYPASSED 4
#define HBA_PORTSTATE_DIAGNOSTICS 5
#define HBA_PORTSTATE_LINKDOWN 6
#define HBA_PORTSTATE_ERROR 7
#define HBA_PORTSTATE_LOOPBACK 8

/* A byte array has no byte order and no alignment need, so it adds no padding to the records that
   hold it. It is passed by value in several calls. */
typedef struct HBA_wwn {
  HBA_UINT8 wwn[8];
} HBA_WWN;

/* 32 bytes make 256 bits. */
typedef struct HBA_fc4types {
  HBA_UINT8 bits[32];
} HBA_FC4TYPES;

/* The fields leave no padding: 640 bytes up to NodeWWN, 8 for it, 1280 for five strings, 8 for two
   numbers and 256 for the driver name make the 2192 asserted at the end. */
typedef struct HBA_AdapterAttributes {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  HBA_WWN NodeWWN;
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  HBA_UINT32 VendorSpecificID;
  HBA_UINT32 NumberOfPorts;
  char DriverName[256];
} HBA_ADAPTERATTRIBUTES, *PHBA_ADAPTERATTRIBUTES;

/* Also free of padding: 16 bytes of names, 16 of numbers, 64 of type bits, 512 of strings, 12 of
   numbers, 8 for FabricName and 4 for the last count make 632. */
typedef struct HBA_PortAttributes {
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  HBA_UINT32 PortFcId;
  HBA_PORTTYPE PortType;
  HBA_PORTSTATE PortState;
  HBA_COS PortSupportedClassofService;
  HBA_FC4TYPES PortSupportedFc4Types;
  HBA_FC4TYPES PortActiveFc4Types;
  char PortSymbolicName[256];
  char OSDeviceName[256];
  HBA_PORTSPEED PortSupportedSpeed;
  HBA_PORTSPEED PortSpeed;
  HBA_UINT32 PortMaxFrameSize;
  HBA_WWN FabricName;
  HBA_UINT32 NumberofDiscoveredPorts;
} HBA_PORTATTRIBUTES, *PHBA_PORTATTRIBUTES;

/* Fifteen signed 64-bit counters, 120 bytes without padding. */
typedef struct HBA_PortStatistics {
  HBA_INT64 SecondsSinceLastReset;
  HBA_INT64 TxFrames;
  HBA_INT64 TxWords;
  HBA_INT64 RxFrames;
  HBA_INT64 RxWords;
  HBA_INT64 LIPCount;
  HBA_INT64 NOSCount;
  HBA_INT64 ErrorFrames;
  HBA_INT64 DumpedFrames;
  HBA_INT64 LinkFailureCount;
  HBA_INT64 LossOfSyncCount;
  HBA_INT64 LossOfSignalCount;
  HBA_INT64 PrimitiveSeqProtocolErrCount;
  HBA_INT64 InvalidTxWordCount;
  HBA_INT64 InvalidCRCCount;
} HBA_PORTSTATISTICS, *PHBA_PORTSTATISTICS;

typedef struct HBA_ScsiId {
  char OSDeviceName[256];
  HBA_UINT32 ScsiBusNumber;
  HBA_UINT32 ScsiTargetNumber;
  HBA_UINT32 ScsiOSLun;
} HBA_SCSIID;

/* The three fields before FcpLun take 20 bytes, so where a 64-bit integer is aligned to 8 bytes
   the compiler puts 4 bytes of padding before it and the record takes 32. */
typedef struct HBA_FcpId {
  HBA_UINT32 FcId;
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  HBA_UINT64 FcpLun;
} HBA_FCPID;

typedef struct HBA_FcpScsiEntry {
  HBA_SCSIID ScsiId;
  HBA_FCPID FcpId;
} HBA_FCPSCSIENTRY;

/* The array of one is the head of a longer one. Room for n entries is the size of this record plus
   n - 1 times the size of an entry; sizeof alone covers just one. */
typedef struct HBA_FCPTargetMapping {
  HBA_UINT32 NumberOfEntries;
  HBA_FCPSCSIENTRY entry[1];
} HBA_FCPTARGETMAPPING, *PHBA_FCPTARGETMAPPING;

/* There is an FcId here and another inside FcpId; they are separate fields. */
typedef struct HBA_FCPBindingEntry {
  HBA_UINT32 type;
  HBA_SCSIID ScsiId;
  HBA_FCPID FcpId;
  HBA_UINT32 FcId;
} HBA_FCPBINDINGENTRY;

/* Sized like HBA_FCPTARGETMAPPING, with its own entry type. */
typedef struct HBA_FCPBinding {
  HBA_UINT32 NumberOfEntries;
  HBA_FCPBINDINGENTRY entry[1];
} HBA_FCPBINDING, *PHBA_FCPBINDING;

typedef struct HBA_EventInfo {
  HBA_UINT32 EventCode;
  /* The four members have the same single field at the same place, so the union takes 4 bytes and
     the record 8. */
  union {
    struct {
      HBA_UINT32 PortFcId;
    } Link_EventInfo;
    struct {
      HBA_UINT32 PortFcId;
    } RSCN_EventInfo;
    struct {
      HBA_UINT32 PortFcId;
    } Pty_EventInfo;
    struct {
      HBA_UINT32 PortFcId;
    } IllegalFrame_EventInfo;
  } Event;
} HBA_EVENTINFO, *PHBA_EVENTINFO;

/* The 16-bit fields stand in pairs, which keeps the record at 44 bytes without padding. */
typedef struct HBA_MgmtInfo {
  HBA_WWN wwn;
  HBA_UINT32 unittype;
  HBA_UINT32 PortId;
  HBA_UINT32 NumberOfAttachedNodes;
  HBA_UINT16 IPVersion;
  HBA_UINT16 UDPPort;
  HBA_UINT8 IPAddress[16];
  HBA_UINT16 reserved;
  HBA_UINT16 TopologyDiscoveryFlags;
} HBA_MGMTINFO, *PHBA_MGMTINFO;

/* These signatures must match the vendor's functions exactly: a call through a pointer of another
   type is undefined, and nothing checks it at load time. */
typedef HBA_UINT32 (*HBAGetVersionFunc)(void);
typedef HBA_STATUS (*HBALoadLibraryFunc)(void);
typedef HBA_STATUS (*HBAFreeLibraryFunc)(void);
typedef HBA_UINT32 (*HBAGetNumberOfAdaptersFunc)(void);
typedef HBA_STATUS (*HBAGetAdapterNameFunc)(HBA_UINT32, char*);
typedef HBA_HANDLE (*HBAOpenAdapterFunc)(char*);
typedef void (*HBACloseAdapterFunc)(HBA_HANDLE);
typedef HBA_STATUS (*HBAGetAdapterAttributesFunc)(HBA_HANDLE, PHBA_ADAPTERATTRIBUTES);
typedef HBA_STATUS (*HBAGetAdapterPortAttributesFunc)(HBA_HANDLE, HBA_UINT32, PHBA_PORTATTRIBUTES);
typedef HBA_STATUS (*HBAGetPortStatisticsFunc)(HBA_HANDLE, HBA_UINT32, PHBA_PORTSTATISTICS);
typedef HBA_STATUS (*HBAGetDiscoveredPortAttributesFunc)(HBA_HANDLE, HBA_UINT32, HBA_UINT32, PHBA_PORTATTRIBUTES);
typedef HBA_STATUS (*HBAGetPortAttributesByWWNFunc)(HBA_HANDLE, HBA_WWN, PHBA_PORTATTRIBUTES);
typedef HBA_STATUS (*HBASendCTPassThruFunc)(HBA_HANDLE, void*, HBA_UINT32, void*, HBA_UINT32);
typedef void (*HBARefreshInformationFunc)(HBA_HANDLE);
typedef void (*HBAResetStatisticsFunc)(HBA_HANDLE, HBA_UINT32);
typedef HBA_STATUS (*HBAGetFcpTargetMappingFunc)(HBA_HANDLE, PHBA_FCPTARGETMAPPING);
typedef HBA_STATUS (*HBAGetFcpPersistentBindingFunc)(HBA_HANDLE, PHBA_FCPBINDING);
typedef HBA_STATUS (*HBAGetEventBufferFunc)(HBA_HANDLE, PHBA_EVENTINFO, HBA_UINT32*);
typedef HBA_STATUS (*HBASetRNIDMgmtInfoFunc)(HBA_HANDLE, PHBA_MGMTINFO);
typedef HBA_STATUS (*HBAGetRNIDMgmtInfoFunc)(HBA_HANDLE, PHBA_MGMTINFO);
typedef HBA_STATUS (*HBASendRNIDFunc)(HBA_HANDLE, HBA_WWN, HBA_WWNTYPE, void*, HBA_UINT32*);
typedef HBA_STATUS (*HBASendScsiInquiryFunc)(HBA_HANDLE, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void*,
                                             HBA_UINT32, void*, HBA_UINT32);
typedef HBA_STATUS (*HBASendReportLUNsFunc)(HBA_HANDLE, HBA_WWN, void*, HBA_UINT32, void*, HBA_UINT32);
typedef HBA_STATUS (*HBASendReadCapacityFunc)(HBA_HANDLE, HBA_WWN, HBA_UINT64, void*, HBA_UINT32, void*,
                                              HBA_UINT32);

/* The 24 entry points a vendor library registers, in the standard's order. */
typedef struct HBA_EntryPoints {
  /* A separately built library fills this table by position, so a member inserted or moved here
     would send calls to the wrong function. A NULL member means that the library does not offer
     the call. */
  HBAGetVersionFunc GetVersionHandler;
  HBALoadLibraryFunc LoadLibraryHandler;
  HBAFreeLibraryFunc FreeLibraryHandler;
  HBAGetNumberOfAdaptersFunc GetNumberOfAdaptersHandler;
  HBAGetAdapterNameFunc GetAdapterNameHandler;
  HBAOpenAdapterFunc OpenAdapterHandler;
  HBACloseAdapterFunc CloseAdapterHandler;
  HBAGetAdapterAttributesFunc GetAdapterAttributesHandler;
  HBAGetAdapterPortAttributesFunc GetAdapterPortAttributesHandler;
  HBAGetPortStatisticsFunc GetPortStatisticsHandler;
  HBAGetDiscoveredPortAttributesFunc GetDiscoveredPortAttributesHandler;
  HBAGetPortAttributesByWWNFunc GetPortAttributesByWWNHandler;
  HBASendCTPassThruFunc SendCTPassThruHandler;
  HBARefreshInformationFunc RefreshInformationHandler;
  HBAResetStatisticsFunc ResetStatisticsHandler;
  HBAGetFcpTargetMappingFunc GetFcpTargetMappingHandler;
  HBAGetFcpPersistentBindingFunc GetFcpPersistentBindingHandler;
  HBAGetEventBufferFunc GetEventBufferHandler;
  HBASetRNIDMgmtInfoFunc SetRNIDMgmtInfoHandler;
  HBAGetRNIDMgmtInfoFunc GetRNIDMgmtInfoHandler;
  HBASendRNIDFunc SendRNIDHandler;
  HBASendScsiInquiryFunc ScsiInquiryHandler;
  HBASendReportLUNsFunc ReportLUNsHandler;
  HBASendReadCapacityFunc ReadCapacityHandler;
} HBA_ENTRYPOINTS, *PHBA_ENTRYPOINTS;

/* What every vendor library exports: fills the table, 0 on success. */
typedef HBA_STATUS (*HBARegisterLibraryFunc)(PHBA_ENTRYPOINTS);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Stops the build when an edit or a packing option changes the layout shared with vendor
   libraries. */
static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192, "adapter attributes record of the standard");
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "port attributes record of the standard");
/* Catches an added or missing entry, but not two that were swapped. */
static_assert(sizeof(HBA_ENTRYPOINTS) == 24 * sizeof(void*), "24 entry points");
#else
/* The same size checks for C, where the keyword differs before C23. */
_Static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192, "adapter attributes record of the standard");
_Static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "port attributes record of the standard");
#endif

#endif
