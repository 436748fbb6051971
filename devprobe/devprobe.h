/* Hardware probe library: the C interface the audit agents bind by name.
 *
 * Every export but DvpLoopTime takes as its first argument a caller-owned error text of at least
 * DVP_ERROR_TEXT_SIZE bytes. On a failure that has a text, the message is formatted into it and the
 * rest of the 256 bytes is filled with blanks: the buffer then holds exactly 256 characters and no
 * terminating zero. On success, and on the failures reported by result alone (an unknown handle, a
 * position past the list, a refused argument), the buffer is left as it was.
 *
 * Drive lists are handed out as handles: numbers that stand for a list inside the library. A handle
 * that was closed, or was never given out, is refused with result 1.
 */
#ifndef VELKOR_DEVPROBE_DEVPROBE_H
#define VELKOR_DEVPROBE_DEVPROBE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DEVPROBE_BUILDING)
#define DVP_EXPORT __attribute__((visibility("default")))
#else
#define DVP_EXPORT
#endif

#define DVP_ERROR_TEXT_SIZE 256
/* Network card result: uint32 medium (0 802.3, 1 802.5, 2 FDDI, 3 WAN, others as the system numbers
 * them) in the machine's byte order, then the 6 bytes of the permanent address in wire order. */
#define DVP_NETCARD_RESULT_SIZE 10
/* Adapter status result: int32 kind (1 token ring, 0 Ethernet) in the machine's byte order, then the
 * 6 bytes of the adapter address. */
#define DVP_ADAPTER_RESULT_SIZE 10

/* 0 ok; 1 failure (no handle is given). */
DVP_EXPORT int32_t DvpDrivesOpen(char* errorText, uint32_t* listHandle, uint32_t* driveCount);

/* 0 ok; 1 unknown handle, position past the list or refused argument. The root name ("C:\") is
 * copied into nameBuffer, at most nameBufferLength - 1 characters, and the buffer is filled with
 * blanks to its full length (no terminating zero). driveType: 0 unknown, 1 no root directory,
 * 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk. */
DVP_EXPORT int32_t DvpDrivesGetType(char* errorText, uint32_t listHandle, uint32_t drivePosition,
                                    char* nameBuffer, int32_t nameBufferLength, uint32_t* driveType);

/* 0 ok; 1 unknown handle, system failure or refused argument; -1 position past the list.
 * Byte counts are 64-bit, so large disks are reported whole. */
DVP_EXPORT int32_t DvpDrivesGetSpace(char* errorText, uint32_t listHandle, uint32_t drivePosition,
                                     uint64_t* totalBytes, uint64_t* freeBytes);

/* 0 ok; 1 unknown handle; -1 any other failure. mediaType: 1 and 6 to 10 are 5.25-inch diskette
 * formats, 2 to 5 are 3.5-inch diskette formats, 11 other removable media, 12 fixed media. */
DVP_EXPORT int32_t DvpDrivesGetMedia(char* errorText, uint32_t listHandle, uint32_t drivePosition,
                                     uint32_t mediaPosition, uint32_t* mediaType);

/* 0 ok; 1 unknown handle. */
DVP_EXPORT int32_t DvpDrivesClose(char* errorText, uint32_t listHandle);

/* 0 ok; 1 failure. cardName is a network interface name ("eth0"); any other text is refused.
 * A medium other than the four above gives 0 with only the medium written. */
DVP_EXPORT int32_t DvpNetcardGetInfo(char* errorText, const char* cardName, unsigned char* result);

/* 0 ok; 1 failure; -1 position past the adapter list. */
DVP_EXPORT int32_t DvpGetAdapterStatus(char* errorText, uint32_t lanaPosition, unsigned char* result);

/* Milliseconds that the fixed busy loop takes at raised priority. 0, or 1 when milliseconds is null.
 * errorText is not used. */
DVP_EXPORT int32_t DvpLoopTime(char* errorText, uint32_t* milliseconds);

/* Types for binding the exports by name. */
typedef int32_t (*DvpDrivesOpenFn)(char*, uint32_t*, uint32_t*);
typedef int32_t (*DvpDrivesGetTypeFn)(char*, uint32_t, uint32_t, char*, int32_t, uint32_t*);
typedef int32_t (*DvpDrivesGetSpaceFn)(char*, uint32_t, uint32_t, uint64_t*, uint64_t*);
typedef int32_t (*DvpDrivesGetMediaFn)(char*, uint32_t, uint32_t, uint32_t, uint32_t*);
typedef int32_t (*DvpDrivesCloseFn)(char*, uint32_t);
typedef int32_t (*DvpNetcardGetInfoFn)(char*, const char*, unsigned char*);
typedef int32_t (*DvpGetAdapterStatusFn)(char*, uint32_t, unsigned char*);
typedef int32_t (*DvpLoopTimeFn)(char*, uint32_t*);

#ifdef __cplusplus
}
#endif

#endif
