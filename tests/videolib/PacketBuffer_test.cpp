#include "videolib/PacketBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MireluneLib;

namespace {
// Exposes the ring's indexes.
struct Ring : PacketBuffer {
  int readIndex() const { return readIndex_; }
  int writeIndex() const { return writeIndex_; }
};

// A packet of 16 bytes whose first byte and pts carry an id; data belongs to the packet.
AVPacket* makePacket(int id) {
  AVPacket* p = av_packet_alloc();
  av_new_packet(p, 16);
  std::memset(p->data, id & 0xff, 16);
  p->pts = id;
  return p;
}

void appendId(PacketBuffer& ring, int id, bool* dropped = nullptr) {
  AVPacket* p = makePacket(id);
  bool d = ring.append(p);
  if (dropped) *dropped = d;
  EXPECT_EQ(p->data, nullptr);  // the ring took the data over
  av_packet_free(&p);
}
}  // namespace

TEST(PacketBuffer, FullRingDropsTheOldest) {
  Ring ring;
  bool dropped = true;
  for (int i = 0; i < PacketBuffer::maxPktNumber; ++i) {
    appendId(ring, i, &dropped);
    ASSERT_FALSE(dropped);
  }
  appendId(ring, PacketBuffer::maxPktNumber, &dropped);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(ring.count(), PacketBuffer::maxPktNumber);
  ASSERT_NE(ring.readNext(), nullptr);
  EXPECT_EQ(ring.readNext()->pts, 1);
  // Draining gives the rest in order, ending with the newest.
  int64_t expected = 1;
  while (AVPacket* p = ring.extractNext()) {
    ASSERT_EQ(p->pts, expected++);
    av_packet_unref(p);
  }
  EXPECT_EQ(expected, PacketBuffer::maxPktNumber + 1);
  EXPECT_EQ(ring.count(), 0);
}

TEST(PacketBuffer, PrependOnEmptyRingBecomesTheHeadInTheLastSlot) {
  Ring ring;
  AVPacket* p = makePacket(7);
  p->flags = AV_PKT_FLAG_KEY;
  EXPECT_FALSE(ring.prepend(p));
  av_packet_free(&p);
  EXPECT_EQ(ring.readIndex(), PacketBuffer::maxPktNumber - 1);
  EXPECT_EQ(ring.count(), 1);
  AVPacket* head = ring.readNext();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->pts, 7);
  EXPECT_EQ(head->data[0], 7);
  // An appended packet lands behind it.
  appendId(ring, 8);
  AVPacket* first = ring.extractNext();
  EXPECT_EQ(first->pts, 7);
  av_packet_unref(first);
  EXPECT_EQ(ring.readNext()->pts, 8);
}

TEST(PacketBuffer, HeadTakenOutCanBePutBack) {
  // A packet the audio decoder could not take yet goes back as it came out.
  Ring ring;
  appendId(ring, 1);
  appendId(ring, 2);
  AVPacket* head = ring.extractNext();
  ASSERT_NE(head, nullptr);
  EXPECT_FALSE(ring.prepend(head));
  EXPECT_EQ(ring.count(), 2);
  AVPacket* again = ring.extractNext();
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->data, nullptr);
  EXPECT_EQ(again->size, 16);
  EXPECT_EQ(again->data[0], 1);
  av_packet_unref(again);
  EXPECT_EQ(ring.readNext()->pts, 2);
}

TEST(PacketBuffer, PrependOnFullRingChangesNothing) {
  Ring ring;
  for (int i = 0; i < PacketBuffer::maxPktNumber; ++i) appendId(ring, i);
  AVPacket* p = makePacket(9999);
  EXPECT_FALSE(ring.prepend(p));
  EXPECT_NE(p->data, nullptr);  // still the caller's
  av_packet_free(&p);
  EXPECT_EQ(ring.count(), PacketBuffer::maxPktNumber);
  EXPECT_EQ(ring.readNext()->pts, 0);
}

TEST(PacketBuffer, EmptyRingAnswersNullAndClearRestartsAtSlotZero) {
  Ring ring;
  EXPECT_EQ(ring.readNext(), nullptr);
  EXPECT_EQ(ring.extractNext(), nullptr);
  ring.deleteNext();
  EXPECT_EQ(ring.count(), 0);
  for (int i = 0; i < 5; ++i) appendId(ring, i);
  ring.deleteNext();
  ring.clear();
  EXPECT_EQ(ring.count(), 0);
  EXPECT_EQ(ring.readNext(), nullptr);
  appendId(ring, 42);
  EXPECT_EQ(ring.readIndex(), 0);
  EXPECT_EQ(ring.writeIndex(), 1);
  EXPECT_EQ(ring.readNext()->pts, 42);
}
