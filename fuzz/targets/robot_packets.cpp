// The robot link's receive side: bytes from the network, cut into receive-sized blocks, through the test robot
// plug-in's packet parser and the link's handling of its answers (the picture decoder into the stream store,
// the sound FIFO), then the empty block of a peer close. The first byte sets the block size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "media/robot/ListPluginUI.h"
#include "media/robot/RobotSession.h"
#include "target.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("TR", std::string("TR\x02\0", 4), std::string("TR\x04\0", 4), std::string("TR\x05\0", 4),
                std::string("TR\x06\0", 4), std::string("TR\x07\0\0\0\0\0", 8), std::string("TR\x08\0", 4),
                "\xFF\xD8\xFF", "\xFF\xC0", "\xFF\xC4", "\xFF\xDA", "\xFF\xDB", "\xFF\xD9", "\x89PNG\r\n\x1A\n", "BM")

namespace {
CPluginUI* g_plugin = nullptr;
std::shared_ptr<UIStreamR> g_stream;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CListPluginUI::InitClass(CStdString(TESSALY_BINARY_DIR "/bin/plugin"), "so");
  g_plugin = CListPluginUI::GetPluginAt(0);
  if (!g_plugin || !g_plugin->LoadPlugin()) {
    std::fprintf(stderr, "the test robot plug-in is not in %s/bin/plugin\n", TESSALY_BINARY_DIR);
    std::abort();
  }
  g_stream = std::make_shared<UIStreamR>();
  if (g_stream->init()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int length = 0;
  g_plugin->MakePacket(CMD_INIT_R, 0, length);  // a new connection: the parser starts clean
  RobotSession session(*g_plugin, g_stream);
  const std::size_t block = 1 + (static_cast<std::size_t>(data[0]) * 8) % UISocketR::RECEIVE_MAX;
  std::vector<char> bytes(data + 1, data + size);
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const std::size_t n = bytes.size() - at < block ? bytes.size() - at : block;
    std::vector<char> area(bytes.begin() + at, bytes.begin() + at + n);  // exactly what was received
    session.HandleBlock(area.data(), static_cast<int>(n));
  }
  char empty[1] = {0};
  session.HandleBlock(empty, 0);
  // Whatever arrived, the image handed to the preview agrees with its header.
  const unsigned char* image = g_stream->GetBuffer();
  const BITMAPINFOHEADER* header = g_stream->GetInfoHeader();
  if (image && g_stream->GetBufferLength() != 54 + header->biSizeImage) std::abort();
  while (g_stream->GetAudioCount()) g_stream->EraseBufferAudio();
  return 0;
}
