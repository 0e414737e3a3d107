// Releases the COM interface a variable holds when the scope ends (the variable keeps its value).
#pragma once

namespace SkyvaneLib {

template <class T>
class ReleaseInterface {
 public:
  explicit ReleaseInterface(T*& p) : m_p(p) {}
  ~ReleaseInterface() {
    if (m_p != nullptr) m_p->Release();
  }
  ReleaseInterface(const ReleaseInterface&) = delete;
  ReleaseInterface& operator=(const ReleaseInterface&) = delete;

 private:
  T*& m_p;
};

}  // namespace SkyvaneLib
