// What a process holds right now, for tests that check that resources come back.
#pragma once

namespace testsupport {

// Threads of this process; a sanitizer's own helper thread is already running when this first counts.
int CountThreads();
// Open file descriptors of this process.
int CountOpenFds();
// Child processes of this process: all of them (running, or ended and not yet reaped), or only those ended and
// never reaped.
int CountChildren(bool zombies_only = false);

}  // namespace testsupport
