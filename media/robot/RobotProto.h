// The codes that pass between the robot link and its plug-in, and the link's states.
#pragma once

namespace SkyvaneLib {

// Commands whose packets the plug-in makes (MakePacket); the parameter is always 0. 9 to 13 are not sent.
enum TypeProtoCmd {
  CMD_INIT_R = 1,
  CMD_START_VIDEO_R = 2,
  CMD_START_AUDIO_R = 3,
  CMD_MOVE_LEFT_R = 4,
  CMD_MOVE_RIGHT_R = 5,
  CMD_MOVE_UP_R = 6,
  CMD_MOVE_DOWN_R = 7,
  CMD_MOVE_CENTER_R = 8,
  CMD_CAMERA_LEFT_R = 14,
  CMD_CAMERA_RIGHT_R = 15,
  CMD_CAMERA_UP_R = 16,
  CMD_CAMERA_DOWN_R = 17,
  CMD_CAMERA_CENTER_R = 18,
  CMD_EXTRA_1_R = 19,
  CMD_EXTRA_2_R = 20,
};

// What the plug-in made of a received block (ProcessPacket).
enum TypeProtoRcv {
  PACKET_NONE_R = 0,
  PACKET_VIDEO_R = 1,        // a video frame is complete
  PACKET_AUDIO_R = 2,        // a sound chunk is complete
  PACKET_LEVEL_BAT_R = 3,    // battery level received
  PACKET_RESTART_R = 4,      // the robot asks for its streams again
  PACKET_DOCKED_R = 5,       // the robot is docked
};

// The robot's answer to the init packet (ProcessInit): 0 and 1 fail, 2 starts the streams, any other value is a
// success while the robot stands in its dock.
enum TypeProtoInit {
  INIT_R_ERROR = 0,
  INIT_R_KO = 1,
  INIT_R_START = 2,
  INIT_R_DOCKED = 3,
};

enum StateProcess {
  PROCESS_NEW = 0,
  PROCESS_DISCONNECTED = 1,
  PROCESS_CONNECT = 2,      // connection requested
  PROCESS_CLOSED = 3,
  PROCESS_INIT = 4,         // receive thread created, not yet running
  PROCESS_RUNNING = 5,
  PROCESS_STOPPED = 6,
  PROCESS_ERROR = 7,
};

}  // namespace SkyvaneLib
