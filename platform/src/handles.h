// Handle tables: a handle's value is (generation << 32 | kind << 24 | slot + 1), never an address, so a
// handle whose object is gone (or one of another kind) fails the lookup cleanly.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

enum class HandleKind : uint8_t {
  Window = 1, Dc, Bitmap, Brush, Pen, Font, Region, Icon, Cursor, Menu, Event, Thread, Module, Resource, Mutex, File,
  Palette, Other, WaveOut, WaveIn, Mixer, Accelerator, FileMapping
};

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(kind) {}

  // Takes ownership; returns the handle value.
  uintptr_t Add(std::shared_ptr<T> obj) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(entries_.size());
      entries_.push_back({});
    }
    Entry& e = entries_[slot];
    e.obj = std::move(obj);
    return Encode(slot, e.generation);
  }

  std::shared_ptr<T> Get(uintptr_t h) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = Find(h);
    return e ? e->obj : nullptr;
  }

  // Raw pointer for the owning thread's fast paths; valid while the handle lives.
  T* GetRaw(uintptr_t h) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = Find(h);
    return e ? e->obj.get() : nullptr;
  }

  // Frees the slot (its generation moves on); returns the object so the caller can finish it.
  std::shared_ptr<T> Remove(uintptr_t h) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = const_cast<Entry*>(Find(h));
    if (!e) return nullptr;
    std::shared_ptr<T> obj = std::move(e->obj);
    e->obj.reset();
    ++e->generation;
    free_.push_back(static_cast<uint32_t>(e - entries_.data()));
    return obj;
  }

  bool Valid(uintptr_t h) const { return GetRaw(h) != nullptr; }

  template <typename F>
  void ForEach(F&& f) const {
    std::vector<std::pair<uintptr_t, std::shared_ptr<T>>> live;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].obj) live.emplace_back(Encode(static_cast<uint32_t>(i), entries_[i].generation), entries_[i].obj);
      }
    }
    for (auto& [h, obj] : live) f(h, obj);
  }

  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size() - free_.size();
  }

 private:
  struct Entry {
    std::shared_ptr<T> obj;
    uint32_t generation = 1;
  };

  uintptr_t Encode(uint32_t slot, uint32_t generation) const {
    return (static_cast<uintptr_t>(generation) << 32) | (static_cast<uintptr_t>(kind_) << 24) | (slot + 1);
  }

  const Entry* Find(uintptr_t h) const {
    if (((h >> 24) & 0xFF) != static_cast<uintptr_t>(kind_)) return nullptr;
    const uint32_t slot = static_cast<uint32_t>(h & 0xFFFFFF);
    if (slot == 0 || slot > entries_.size()) return nullptr;
    const Entry& e = entries_[slot - 1];
    if (!e.obj || e.generation != static_cast<uint32_t>(h >> 32)) return nullptr;
    return &e;
  }

  HandleKind kind_;
  mutable std::mutex mutex_;  // guards entries_ and free_
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
};

template <typename H>
inline uintptr_t HandleValue(H h) { return reinterpret_cast<uintptr_t>(h); }
template <typename H>
inline H MakeHandle(uintptr_t v) { return reinterpret_cast<H>(v); }

}  // namespace plat
