// The test robot's wire protocol, spoken by the test plug-in and the fake robot: packets of an 8-byte header
// ('T', 'R', type, 0, payload length as 32-bit little-endian) and the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace robotwire {

enum Type : unsigned char {
  INIT = 1,         // program -> robot
  INIT_ANSWER = 2,  // robot -> program: 1 byte, the init code the plug-in reports
  COMMAND = 3,      // program -> robot: command and parameter, 32-bit little-endian each
  VIDEO = 4,        // robot -> program: a JPEG picture
  AUDIO = 5,        // robot -> program: PCM bytes
  BATTERY = 6,      // robot -> program: 1 byte, the level
  RESTART = 7,      // robot -> program: start the streams again
  DOCKED = 8,       // robot -> program: 1 byte, 1 while docked
  STALL = 9,        // robot -> program: the plug-in blocks the receive call for this many ms (32-bit)
};

constexpr size_t kHeader = 8;
constexpr uint32_t kMaxPayload = 8u * 1024 * 1024;

inline void PutLE32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t GetLE32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline std::vector<unsigned char> Packet(Type type, const void* payload = nullptr, size_t length = 0) {
  std::vector<unsigned char> out(kHeader + length);
  out[0] = 'T';
  out[1] = 'R';
  out[2] = type;
  out[3] = 0;
  PutLE32(&out[4], static_cast<uint32_t>(length));
  if (length) std::memcpy(&out[kHeader], payload, length);
  return out;
}

inline std::vector<unsigned char> Command(int command, int parameter) {
  unsigned char payload[8];
  PutLE32(payload, static_cast<uint32_t>(command));
  PutLE32(payload + 4, static_cast<uint32_t>(parameter));
  return Packet(COMMAND, payload, sizeof(payload));
}

}  // namespace robotwire
