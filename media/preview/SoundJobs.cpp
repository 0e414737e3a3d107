#include "media/preview/SoundJobs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "plat/debughelp.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

struct SoundJobs::Shared {
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool running = false;  // a job is being run
  bool stop = false;
  bool ended = false;
};

SoundJobs::~SoundJobs() { Stop(0); }

bool SoundJobs::Post(std::function<void()> job) {
  std::shared_ptr<Shared> shared;
  {
    std::lock_guard<std::mutex> start(start_);
    if (stopped_) return false;
    if (!shared_) {
      shared = std::make_shared<Shared>();
      try {
        thread_ = std::thread(&SoundJobs::Run, shared);
      } catch (const std::system_error&) {
        return false;
      }
      shared_ = shared;
    }
    shared = shared_;
  }
  {
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->jobs.push_back(std::move(job));
  }
  shared->changed.notify_all();
  return true;
}

void SoundJobs::Run(std::shared_ptr<Shared> shared) {
  plat::PrepareThreadSignalStack();  // the jobs run the sources' code: a crash here is reported too
  std::unique_lock<std::mutex> lock(shared->lock);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
    if (shared->jobs.empty()) break;
    std::function<void()> next = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->running = true;
    lock.unlock();
    next();
    next = nullptr;  // what the job held goes here, not under the lock
    lock.lock();
    shared->running = false;
    shared->changed.notify_all();
  }
  shared->ended = true;
  shared->changed.notify_all();
}

bool SoundJobs::WaitIdle(unsigned waitMs) {
  std::shared_ptr<Shared> shared;
  {
    std::lock_guard<std::mutex> start(start_);
    shared = shared_;
  }
  if (!shared) return true;
  std::unique_lock<std::mutex> lock(shared->lock);
  return shared->changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                  [&] { return shared->jobs.empty() && !shared->running; });
}

std::shared_ptr<SoundJobs::Shared> SoundJobs::AskStop() {
  std::shared_ptr<Shared> shared;
  {
    // Not held while the thread is waited for: a job may post (to find the thread stopping).
    std::lock_guard<std::mutex> start(start_);
    stopped_ = true;
    shared = shared_;
  }
  if (!shared) return nullptr;
  {
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->stop = true;
  }
  shared->changed.notify_all();
  return shared;
}

void SoundJobs::RequestStop() { AskStop(); }

bool SoundJobs::Stop(unsigned waitMs) {
  const std::shared_ptr<Shared> shared = AskStop();
  if (!shared || !thread_.joinable()) return true;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(shared->lock);
    ended = shared->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return shared->ended; });
  }
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();  // never killed: it ends once its jobs are done, holding them
    plat::NoteThreadLeftRunning();
  }
  return ended;
}

}  // namespace SkyvaneLib
