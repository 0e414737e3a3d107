// SIGTERM and SIGINT end the run the way the tray's "Quitter" does: a watcher thread posts the quit to the window
// on top (WM_CLOSE to the login window, command 40006 to the main window), so the shutdown runs on the UI thread
// in its usual order. Without such a window (a start-up message box) WM_QUIT goes to the UI thread.
#pragma once

#include "plat/wintypes.h"

// Blocks both signals for the calling thread and every thread it starts later (call it first, before any thread
// exists, on the thread that will run the windows), then starts the watcher. False when the signals cannot be
// watched: they then keep their default.
bool StartQuitSignals();
// Stops and joins the watcher; the signals stay blocked until the process ends.
void StopQuitSignals();

// The window that receives the quit and how; a quit that came before is delivered at once. Null: none.
void SetQuitTarget(HWND hwnd, UINT message, WPARAM wParam);
// Whether a quit signal arrived in this run.
bool QuitRequested();
