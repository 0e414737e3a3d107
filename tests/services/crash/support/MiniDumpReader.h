// Our own reader of the minidumps the crash reporter writes: the streams the tests look at, every offset checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crashtest {

struct DumpModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::string name;
  std::string buildId;  // hexadecimal
};

struct MiniDump {
  uint16_t architecture = 0;
  uint32_t platform = 0;
  uint32_t processId = 0;
  uint32_t exceptionThread = 0;
  uint32_t exceptionCode = 0;
  uint64_t exceptionAddress = 0;
  uint64_t contextRip = 0, contextRsp = 0;
  std::vector<uint32_t> threads;
  uint64_t stackStart = 0;
  uint32_t stackSize = 0;
  std::vector<DumpModule> modules;
};

// False (with the reason in error) when the bytes are not a readable minidump.
bool ReadMiniDump(const std::string& bytes, MiniDump& dump, std::string& error);

}  // namespace crashtest
