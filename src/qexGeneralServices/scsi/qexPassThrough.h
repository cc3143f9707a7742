// The one place where drive and adapter commands reach the operating system.
//
// Every SCSI and ATA query hands its filled SG_IO request to
// qex_sg_pass_through(); the CSMI queries open the adapter's node with
// qex_device_open() and hand their buffer to qex_device_ioctl(). A character
// device gets the real ioctl. A Unix socket in place of the node is a
// pass-through service: the request goes to it as one packet
// (qexPassThroughWire.h) and its answer fills the request as the driver would.
#ifndef QEX_PASS_THROUGH_H
#define QEX_PASS_THROUGH_H

#include <scsi/sg.h>
#include <stddef.h>

// Opens a device node (path as the product names it; the host root is
// applied here). Returns a descriptor or -1 with errno set.
int qex_device_open(const char* path, int flags);

// Closes a descriptor that qex_device_open() gave: close()'s result.
int qex_device_close(int fd);

// ioctl(fd, SG_IO, request): 0 or -1 with errno set.
int qex_sg_pass_through(int fd, sg_io_hdr_t* request);

// ioctl(fd, code, buffer) for an ioctl whose argument is a buffer of length
// bytes that the driver reads and writes in place: the ioctl's result.
int qex_device_ioctl(int fd, unsigned long code, void* buffer, size_t length);

#endif
