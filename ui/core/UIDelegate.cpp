/*
 * Implements delegates, each pairing an object pointer with a function pointer, and CEventSource,
 * an ordered list that owns heap copies of them. Adding a delegate first checks it against the
 * list with Equals, so a duplicate is ignored, and then stores the result of its virtual Copy.
 * Removing deletes the first equal entry. Calling the source runs the delegates in order and stops
 * at the first one that returns false. CDelegateStatic keeps a free function with a null object
 * and casts it back when invoked.
 */
#include "ui/core/UIDelegate.h"

namespace SkyvaneLib {

CDelegateBase::CDelegateBase(void* pObject, void* pFn) : m_pObject(pObject), m_pFn(pFn) {}
CDelegateBase::CDelegateBase(const CDelegateBase& rhs) : m_pObject(rhs.m_pObject), m_pFn(rhs.m_pFn) {}
CDelegateBase& CDelegateBase::operator=(const CDelegateBase& rhs) {
  m_pObject = rhs.m_pObject;
  m_pFn = rhs.m_pFn;
  return *this;
}
CDelegateBase::~CDelegateBase() {}

// Identity is the pair of pointers, so two CDelegateStatic built from the same function compare
// equal even though they are separate objects.
bool CDelegateBase::Equals(const CDelegateBase& rhs) const {
  return m_pObject == rhs.m_pObject && m_pFn == rhs.m_pFn;
}

bool CDelegateBase::operator()(void* param) { return Invoke(param); }
void* CDelegateBase::GetFn() { return m_pFn; }
void* CDelegateBase::GetObjectA() { return m_pObject; }

CDelegateStatic::CDelegateStatic(Fn pFn) : CDelegateBase(nullptr, reinterpret_cast<void*>(pFn)) {}
CDelegateStatic::CDelegateStatic(const CDelegateStatic& rhs) : CDelegateBase(rhs) {}
CDelegateStatic::~CDelegateStatic() {}
CDelegateBase* CDelegateStatic::Copy() const { return new CDelegateStatic(*this); }

bool CDelegateStatic::Invoke(void* param) {
  Fn pFn = reinterpret_cast<Fn>(GetFn());
  return (*pFn)(param);
}

CEventSource::CEventSource() {}

CEventSource::CEventSource(const CEventSource& rhs) { *this = rhs; }

CEventSource& CEventSource::operator=(const CEventSource& rhs) {
  if (this == &rhs) return *this;
  Clear();
  // The old delegates are deleted first, then each of rhs's is duplicated through Copy, so neither
  // source later frees the other's.
  for (int i = 0; i < rhs.m_aDelegates.GetSize(); i++) {
    auto* p = static_cast<CDelegateBase*>(rhs.m_aDelegates.GetAt(i));
    if (p) m_aDelegates.Add(p->Copy());
  }
  return *this;
}

CEventSource::~CEventSource() { Clear(); }

void CEventSource::Clear() {
  for (int i = 0; i < m_aDelegates.GetSize(); i++) delete static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
  m_aDelegates.Empty();
}

// True as soon as one delegate is registered; it does not say whether calling would succeed.
CEventSource::operator bool() { return m_aDelegates.GetSize() > 0; }

void CEventSource::operator+=(const CDelegateBase& d) {
  for (int i = 0; i < m_aDelegates.GetSize(); i++) {
    auto* p = static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
    if (p && p->Equals(d)) return;
  }
  CDelegateBase* copy = d.Copy();
  // If the array cannot grow, the fresh copy is deleted here so it is not leaked.
  if (!m_aDelegates.Add(copy)) delete copy;
}

void CEventSource::operator+=(FnType pFn) { (*this) += CDelegateStatic(pFn); }

void CEventSource::operator-=(const CDelegateBase& d) {
  for (int i = 0; i < m_aDelegates.GetSize(); i++) {
    auto* p = static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
    if (p && p->Equals(d)) {
      delete p;
      m_aDelegates.Remove(i);
      return;
    }
  }
}

void CEventSource::operator-=(FnType pFn) { (*this) -= CDelegateStatic(pFn); }

bool CEventSource::operator()(void* param) {
  for (int i = 0; i < m_aDelegates.GetSize(); i++) {
    auto* p = static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
    // Stops at the first delegate returning false, and later ones are not run; an empty source
    // returns true.
    if (p && !(*p)(param)) return false;
  }
  return true;
}

}  // namespace SkyvaneLib
