// The preview's sound work that no caller waits for: a video's sound device opened while its pictures already play,
// and sound sources stopped and deleted once taken out of their entries. A sound server that stopped answering
// holds such work for seconds; the message-loop thread and the actions never wait for it.
//
// Threads: one thread of its own, started with the first job; jobs run one at a time in the order they came. Any
// thread posts, a job too; Stop belongs to the owner. Stop waits for the jobs a bounded time; past it the thread is
// left to end on its own (noted), holding its jobs.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace SkyvaneLib {

class SoundJobs {
 public:
  SoundJobs() = default;
  ~SoundJobs();  // Stop(0)
  SoundJobs(const SoundJobs&) = delete;
  SoundJobs& operator=(const SoundJobs&) = delete;

  // False when the thread cannot be started, or was stopped: the job will not run.
  bool Post(std::function<void()> job);
  // Waits until every job posted so far has run, at most `waitMs`; true when they all have.
  bool WaitIdle(unsigned waitMs);
  // Lets the jobs posted so far run, for at most `waitMs`, then ends the thread; false when it was left running.
  // Once the thread has ended or been left, true at once.
  bool Stop(unsigned waitMs);
  // Takes no more jobs and lets the thread end once those posted so far have run; no wait (Stop waits).
  void RequestStop();

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  // Takes no more jobs and tells the thread to end once those posted have run; the thread's state, or null.
  std::shared_ptr<Shared> AskStop();
  std::mutex start_;  // guards the three below
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace SkyvaneLib
