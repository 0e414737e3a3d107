// The information thread: about once a second it samples the process's CPU share and hands it to the UI
// thread, which shows it with the preview's frame rate in the label "info_c".
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/main/CpuUsage.h"
#include "foundation/StdString.h"
#include "foundation/Thread.h"

// Shared by the owner and the thread: a thread past its shutdown wait keeps it alive until it ends.
struct InfoThreadState {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::unique_ptr<CpuUsage> cpu;            // null when it could not be made
  std::function<void(short cpu)> publish;   // must only post to the UI thread, never wait for it
};

// The thread procedure; its parameter is a new std::shared_ptr<InfoThreadState> that it takes over.
DWORD WINAPI ThreadInfoCPU(LPVOID parameter);

// Starts the thread at the lowest priority; false (nothing left running) when it cannot.
bool StartInfoThread(SkyvaneLib::UIThread*& thread, const std::shared_ptr<InfoThreadState>& state);
// Asks the thread to stop, waits at most ten times 100 ms, then frees the thread object and lets go of the
// state (which the thread keeps if it still runs).
void StopInfoThread(SkyvaneLib::UIThread*& thread, std::shared_ptr<InfoThreadState>& state);

// The label's text for a frame rate and a CPU share.
SkyvaneLib::CStdString FormatInfoText(double fps, int cpu);
