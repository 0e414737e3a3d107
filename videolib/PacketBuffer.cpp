#include "videolib/PacketBuffer.h"

#include <new>

namespace MireluneLib {

PacketBuffer::PacketBuffer()
    : slots_(std::make_unique<Slot[]>(maxPktNumber)), readIndex_(0), writeIndex_(0), count_(0) {
  for (int i = 0; i < maxPktNumber; ++i) {
    slots_[i].packet = makePacket();
    if (!slots_[i].packet) throw std::bad_alloc();
  }
}

void PacketBuffer::clear() {
  for (int i = 0; i < maxPktNumber; ++i) {
    if (slots_[i].used) av_packet_unref(slots_[i].packet.get());
    slots_[i].used = false;
  }
  readIndex_ = writeIndex_ = count_ = 0;
}

AVPacket* PacketBuffer::readNext() { return count_ > 0 ? slots_[readIndex_].packet.get() : nullptr; }

AVPacket* PacketBuffer::extractNext() {
  if (count_ == 0) return nullptr;
  Slot& slot = slots_[readIndex_];
  slot.used = false;
  readIndex_ = (readIndex_ + 1) % maxPktNumber;
  --count_;
  return slot.packet.get();
}

void PacketBuffer::deleteNext() {
  if (AVPacket* p = extractNext()) av_packet_unref(p);
}

void PacketBuffer::dupPacket(AVPacket* packet, int index) {
  // Packets read from a demuxer may point into its buffers: make the data our own before keeping it.
  av_packet_make_refcounted(packet);
  av_packet_unref(slots_[index].packet.get());
  av_packet_move_ref(slots_[index].packet.get(), packet);
}

bool PacketBuffer::append(AVPacket* packet) {
  if (count_ == maxPktNumber) {
    av_packet_unref(slots_[readIndex_].packet.get());
    dupPacket(packet, readIndex_);
    readIndex_ = (readIndex_ + 1) % maxPktNumber;
    writeIndex_ = (writeIndex_ + 1) % maxPktNumber;
    return true;
  }
  dupPacket(packet, writeIndex_);
  slots_[writeIndex_].used = true;
  writeIndex_ = (writeIndex_ + 1) % maxPktNumber;
  ++count_;
  return false;
}

bool PacketBuffer::prepend(AVPacket* packet) {
  if (count_ == maxPktNumber) return false;
  readIndex_ = (readIndex_ + maxPktNumber - 1) % maxPktNumber;
  AVPacket* slot = slots_[readIndex_].packet.get();
  // The head just taken out comes back in its own record: its data is already there.
  if (slot != packet) {
    av_packet_unref(slot);  // resets the record: no time stamps, no flags, stream 0
    av_packet_move_ref(slot, packet);
  }
  slots_[readIndex_].used = true;
  ++count_;
  return false;
}

}  // namespace MireluneLib
