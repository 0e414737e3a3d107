#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
}

#include "videolib/FFmpegOwners.h"

namespace MireluneLib {

// Fixed ring of demultiplexed packets; when full, the oldest packet is dropped so an unread stream stays bounded.
// Not locked: its owner serialises use.
class PacketBuffer {
public:
  static constexpr int32_t maxPktNumber = 3000;

  PacketBuffer();
  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;

  int32_t count() const { return count_; }
  void clear();
  // Head packet, still queued; null when empty.
  AVPacket* readNext();
  void deleteNext();
  // Head packet, removed: the caller now owns its data (av_packet_unref); the record stays the ring's.
  AVPacket* extractNext();
  // Takes over the packet's data (the caller's record is left blank); true when the oldest packet was dropped.
  bool append(AVPacket* packet);
  // Puts the packet back at the head, taking over its data; does nothing on a full ring. Always false.
  bool prepend(AVPacket* packet);

protected:
  void dupPacket(AVPacket* packet, int index);

  struct Slot {
    bool used = false;
    PacketPtr packet;
  };
  std::unique_ptr<Slot[]> slots_;
  int32_t readIndex_;
  int32_t writeIndex_;
  int32_t count_;
};

}  // namespace MireluneLib
