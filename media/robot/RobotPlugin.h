/* The robot plug-in interface: what a robot plug-in library ("*.so" in the folder "plugin" beside the program)
 * exports, as plain C functions found by name. One plug-in per robot model; it alone knows the robot's wire
 * protocol. This header is all a plug-in needs: it compiles as C or C++ and depends on nothing of the program.
 *
 * Threads: the program calls the exports from its connection thread, the link's receive thread, its main thread
 * (packets of commands) and a sound device's callback thread; calls of MakePacket never overlap each other.
 */
#ifndef TESSALY_ROBOT_PLUGIN_H
#define TESSALY_ROBOT_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What GetMagicNumber returns: a library that answers anything else is not a robot plug-in. */
#define ROBOT_PLUGIN_MAGIC_NUMBER 0x54524231 /* "TRB1" */

/* The robot's configuration, owned by the plug-in, valid while the library is loaded. The program reads the
 * fields below at these offsets and never writes them; the reserved bytes are the plug-in's own. */
typedef struct StructConfigRobot {
  const char* host;              /*   0: host name or dotted address of the robot */
  char reserved0[12];
  int32_t port;                  /*  20: TCP port of the robot */
  uint8_t captureAudio;          /*  24: 1 = the robot sends sound */
  uint8_t captureVideo;          /*  25: 1 = the robot sends video */
  char reserved1[302];
  int32_t channels;              /* 328: sound channel count */
  int32_t samplesPerSec;         /* 332 */
  int32_t bitsPerSample;         /* 336 */
  uint8_t moveButtons;           /* 340: 1 = left, up, centre, down, right */
  uint8_t diagonalButtons;       /* 341: 1 = the four diagonal moves */
  uint8_t extraButtons;          /* 342: 1 = the two extra moves */
  uint8_t cameraButtons;         /* 343: 1 = the five camera buttons */
  uint8_t available;             /* 344: non-zero = offered to the operator */
  char reserved2[7];
  double frameRate;              /* 352: frames per second of the robot's video */
} StructConfigRobot;

/* The wave format of the robot's sound: the 18-byte packed PCM record (format tag 1). */
#pragma pack(push, 1)
typedef struct RobotWaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
} RobotWaveFormat;
#pragma pack(pop)

#ifdef __cplusplus
#define ROBOT_PLUGIN_ASSERT(condition, text) static_assert(condition, text)
#else
#define ROBOT_PLUGIN_ASSERT(condition, text) _Static_assert(condition, text)
#endif
ROBOT_PLUGIN_ASSERT(sizeof(void*) == 8, "the record's layout is that of a 64-bit program");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, port) == 20, "port at 20");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, captureAudio) == 24, "audio flag at 24");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, captureVideo) == 25, "video flag at 25");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, channels) == 328, "channels at 328");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, samplesPerSec) == 332, "samples per second at 332");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, bitsPerSample) == 336, "bits per sample at 336");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, moveButtons) == 340, "button flags at 340");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, cameraButtons) == 343, "camera buttons at 343");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, available) == 344, "available flag at 344");
ROBOT_PLUGIN_ASSERT(offsetof(StructConfigRobot, frameRate) == 352, "frame rate at 352");
ROBOT_PLUGIN_ASSERT(sizeof(StructConfigRobot) == 360, "360 bytes");
ROBOT_PLUGIN_ASSERT(sizeof(RobotWaveFormat) == 18, "the packed wave format");

/* The exports, in the order the link binds them (every one must exist). */
typedef char* (*RobotMakePacketFn)(int command, int parameter, int* length); /* bytes valid until the next call */
typedef int (*RobotProcessPacketFn)(char* bytes, int count);   /* one received block -> a receive code */
typedef int (*RobotProcessInitFn)(char* bytes, int count);     /* the answer to the init packet -> an init code */
typedef void (*RobotSetIdentificationFn)(const char* first, const char* second);
typedef char* (*RobotGetBufferFn)(void);                        /* GetBufferVideo (a JPEG picture), GetBufferAudio */
typedef int (*RobotGetSizeFn)(void);                            /* GetSizeVideo, GetSizeAudio: bytes */
typedef StructConfigRobot* (*RobotGetConfRobotFn)(void);
typedef void (*RobotSetConfRobotFn)(StructConfigRobot* configuration);
typedef RobotWaveFormat (*RobotWaveInitFormatFn)(void);
typedef int (*RobotGetDockedFn)(void);
typedef int64_t (*RobotGetLastFn)(void);                        /* GetLastVideo, GetLastAudio: calendar seconds */
/* Read when the plug-in is found. */
typedef int (*RobotGetMagicNumberFn)(void);
typedef const char* (*RobotGetPluginNameFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSALY_ROBOT_PLUGIN_H */
