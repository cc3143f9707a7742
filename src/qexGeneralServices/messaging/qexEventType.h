// Classes of test event numbers: which part of the daemon a test event of
// that number reaches. 1 the request server's generic event, 2 host, 3
// Ethernet, 4 Fibre Channel, 5 storage, 6 NVMe; -1 not a test event.
#ifndef QEX_EVENT_TYPE_H
#define QEX_EVENT_TYPE_H

int getEventType(int id);

#endif
