// Ethernet-controller transmit interface: the records of "/dev/ethc0", stream set-up and the transmit writers.
#pragma once

#include "ethc_addr.h"
#include "zodo_frames.h"

#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

typedef struct stETHC_PARAM_s {
    uint32_t image_addr1;
    uint32_t image_words1;
    uint32_t image_addr2;
    uint32_t image_words2;
    uint32_t image_addr3;
    uint32_t image_words3;
    uint16_t queue[14];
    uint32_t buffer[4];
    uint32_t value;
    uint32_t ring;  // address of the loop-back ring
    uint8_t mac[6];
    uint8_t unused[2];
} stETHC_PARAM_t;

typedef struct stETHC_TABLE_ENTRY_s {
    uint32_t word[17];
} stETHC_TABLE_ENTRY_t;

typedef struct stETHC_TX_DESC_s {
    uint32_t zero;
    uint32_t control;
    uint32_t addr;    // physical address of the bytes
    uint32_t length;  // bytes
    uint32_t pts;
} stETHC_TX_DESC_t;

static_assert(sizeof(stETHC_PARAM_t) == 84, "parameter block is 84 bytes");
static_assert(offsetof(stETHC_PARAM_t, queue) == 24 && offsetof(stETHC_PARAM_t, buffer) == 52 &&
                  offsetof(stETHC_PARAM_t, ring) == 72 && offsetof(stETHC_PARAM_t, mac) == 76,
              "parameter block layout");
static_assert(sizeof(stETHC_TABLE_ENTRY_t) == 68, "table entry is 68 bytes");
static_assert(sizeof(stETHC_TX_DESC_t) == 20, "transmit record is 20 bytes");

#define ETHC_IOC_MAGIC 'g'
#define ETHC_IOC_PARAM _IOWR(ETHC_IOC_MAGIC, 0, stETHC_PARAM_t)
#define ETHC_IOC_PREPARE _IO(ETHC_IOC_MAGIC, 2)
#define ETHC_IOC_TABLE _IOW(ETHC_IOC_MAGIC, 4, stETHC_TABLE_ENTRY_t)
static_assert(ETHC_IOC_PARAM == 0xC0546700u, "PARAM request number");
static_assert(ETHC_IOC_PREPARE == 0x00006702u, "PREPARE request number");
static_assert(ETHC_IOC_TABLE == 0x40446704u, "TABLE request number");

constexpr uint32_t RTP_SSRC_BASE = 0x12345678u;
constexpr uint32_t NTP_UNIX_OFFSET = 2208988800u;
constexpr uint32_t ETHC_MAX_PAYLOAD = 1472;
constexpr int ETHC_RING_SLOTS = 256;
constexpr int ETHC_RING_SLOT_SIZE = 1536;
constexpr uint32_t ETHC_FLAG_HEVC = 0x80000;
constexpr uint32_t ETHC_FLAG_YUV = 0x40000;
constexpr uint32_t ETHC_MARK_NO_PICTURE = 0x10;
constexpr uint32_t ETHC_AAC_MAX_FRAME = 2542;  // the longest frame whose length field has nine 0xFF bytes

// The controller: the driver's device, or under a sandbox root the fake controller listening on the
// device path as a Unix socket. -1 with errno on failure.
int Ethc_open();
int Ethc_ioctl(int fd, unsigned long request, void* arg);
long Ethc_write(int fd, const void* record, size_t length);
void Ethc_close(int fd);

// Where the set-up lines go (standard output unless set; a detached program sends them to its log).
void Ethc_set_printer(void (*printer)(const char* line));

// Triple: template slot in bits 7-0, stream index in 15-8, payload type in 23-16.
void Ethc_setup_Tx_Stream(int fd, int src_port, int dst_port, uint32_t ssrc, uint32_t line_width, uint32_t ntp_start,
                          const char* dst_ip, const char* dst_mac, uint32_t triple, uint32_t extra1, uint32_t extra2,
                          uint32_t extra3, uint32_t extra4);
// ring: the packet ring as this process reaches it; ring_phys: the address handed to the controller.
void Ethc_setup_Lpb_Stream(int fd, uint32_t ssrc, uint32_t line_width, uint32_t ntp_start, uint32_t triple,
                           uint32_t extra1, uint32_t extra2, uint32_t extra3, uint32_t extra4, uint8_t* ring,
                           uint32_t ring_phys);

void Ethc_set_video_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags, uint32_t index,
                                  uint32_t mark);
void Ethc_set_audio_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags, uint32_t index,
                                  uint32_t mark);
void Ethc_set_meta_Tx_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags, uint32_t index,
                                 uint32_t mark);
void Ethc_set_video_Lpb_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags,
                                   uint32_t index, uint32_t mark);
void Ethc_set_audio_Lpb_Descriptor(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags,
                                   uint32_t index, uint32_t mark);

typedef void (*fnETHC_WRITER)(int fd, uint32_t addr, uint32_t length, uint32_t pts, uint32_t flags, uint32_t index,
                              uint32_t mark);

// Video frame submission: one record per NAL unit of a notice whose data word is physical; afterEach runs
// after each record (vidloop drains its ring there). false (nothing sent) when the NAL table does not fit
// the notice or its sizes overrun the frame; the invalid-address line is printed with invalidFormat.
bool Ethc_submit_video(int fd, const stSTREAM_NOTICE_t* notice, fnETHC_WRITER writer, const char* invalidFormat,
                       void (*afterEach)() = nullptr);
// AAC frame submission: the length field written in front of the data, one record. false when the frame is
// over ETHC_AAC_MAX_FRAME or its address cannot be mapped.
bool Ethc_submit_aac(int fd, const stSTREAM_NOTICE_t* notice, uint32_t index, fnETHC_WRITER writer,
                     const char* invalidFormat);
