#include "outside/sablewick/Sablewick.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "outside/sablewick/backend/Backend.h"

namespace SablewickLib {
namespace {

// The back-ends of the live server objects, by the number kept in the object's own bytes (24 bytes leave no
// room for a pointer of the library's own).
struct Registry {
  std::mutex lock;  // guards everything below
  uint32_t next = 1;
  std::map<uint32_t, std::shared_ptr<Backend>> backends;
};

Registry& TheRegistry() {
  static Registry& r = *new Registry;  // never destroyed: a detached loop thread may still ask at exit
  return r;
}

uint32_t IdOf(const CSablewick& s) {
  uint32_t id;
  std::memcpy(&id, s.m_own, sizeof id);
  return id;
}

std::shared_ptr<Backend> BackendOf(const CSablewick& s) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  auto it = r.backends.find(IdOf(s));
  return it == r.backends.end() ? nullptr : it->second;
}

}  // namespace

CSablewick::CSablewick() : m_pThread(nullptr), m_cLoopDone(1), m_cStop{}, m_own{} {
  std::shared_ptr<Backend> backend = MakeBackend();
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  const uint32_t id = r.next++;
  if (backend) r.backends.emplace(id, std::move(backend));
  std::memcpy(m_own, &id, sizeof id);
}

CSablewick::~CSablewick() {
  std::shared_ptr<Backend> backend;
  Registry& r = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.backends.find(IdOf(*this));
    if (it == r.backends.end()) return;
    backend = std::move(it->second);
    r.backends.erase(it);
  }
  // Released outside the lock: a back-end may take its time to close.
  backend.reset();
}

bool CSablewick::init_srv() {
  std::shared_ptr<Backend> backend = BackendOf(*this);
  return backend && backend->Init();
}

bool CSablewick::start_srv() {
  std::shared_ptr<Backend> backend = BackendOf(*this);
  return backend && backend->Start();
}

bool CSablewick::doloop_srv(char* stop) {
  std::shared_ptr<Backend> backend = BackendOf(*this);
  if (!backend || !stop) return false;
  return backend->Loop([stop] { return StopRequested(stop); });
}

}  // namespace SablewickLib
