// The RTSP server library's binding: the server object, its loop thread, and the stop at shutdown.
#pragma once

#include "outside/sablewick/Sablewick.h"
#include "plat/wintypes.h"

using SablewickLib::CSablewick;

// Makes the server object, initialises it, starts its loop thread and the server; null when the object cannot
// be made. Failures of the loop thread are traced and leave the object to be stopped as usual.
CSablewick* StartRtspServer();
// The loop thread: the library's loop between the two writes of the loop-done byte.
DWORD WINAPI ThreadDoloopSrv(LPVOID server);
// Sets the stop bytes and waits at most five times 100 ms for the loop to end. Always true.
bool exit_srv(CSablewick* server);
// Frees the loop thread's object and the server object once the loop has ended. A loop still running keeps the
// server object for good (it reads it until it returns); its thread goes on detached.
void ReleaseRtspServer(CSablewick*& server);
