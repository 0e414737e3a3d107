// The calling thread's stop: its token, and the descriptor made for it on the first wait that polls.
#include "plat/thread_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace plat {

namespace {

// Run by whoever asks the stop: one write, so the descriptor stays readable for every wait after it.
struct StopDescriptorWake {
  int fd;
  void operator()() const {
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
};

}  // namespace

struct ThreadStopScope::State {
  std::stop_token token;
  State* previous = nullptr;
  int fd = -1;
  std::optional<std::stop_callback<StopDescriptorWake>> wake;  // registered once the descriptor exists
};

namespace {
thread_local ThreadStopScope::State* t_threadStop = nullptr;
}  // namespace

ThreadStopScope::ThreadStopScope(std::stop_token token) : state_(new State) {
  state_->token = std::move(token);
  state_->previous = t_threadStop;
  t_threadStop = state_;
}

ThreadStopScope::~ThreadStopScope() {
  t_threadStop = state_->previous;
  // The callback goes first: once it is unregistered no stop writes to the descriptor any more.
  state_->wake.reset();
  if (state_->fd >= 0) close(state_->fd);
  delete state_;
}

std::stop_token ThreadStopToken() { return t_threadStop ? t_threadStop->token : std::stop_token(); }

bool ThreadStopRequested() { return t_threadStop && t_threadStop->token.stop_requested(); }

int ThreadStopDescriptor() {
  ThreadStopScope::State* state = t_threadStop;
  if (!state || !state->token.stop_possible()) return -1;
  if (state->fd < 0) {
    state->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A stop asked already runs the callback here, at its registration.
    if (state->fd >= 0) state->wake.emplace(state->token, StopDescriptorWake{state->fd});
  }
  return state->fd;
}

bool SleepUnlessStopped(DWORD milliseconds) {
  const std::stop_token token = ThreadStopToken();
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  return !wake.wait_for(lock, token, std::chrono::milliseconds(milliseconds), [] { return false; }) &&
         !token.stop_requested();
}

}  // namespace plat
