/*
 * Applies random edits to a byte input for the fuzz driver. Mutate draws how many edits to make
 * and runs MutateOnce that many times. MutateOnce picks one kind of edit and goes through Insert,
 * Overwrite or Splice for the edits that add or copy bytes. Every random choice comes from Below,
 * so the single state_ word drives the whole sequence. The same seed, dictionary and corpus
 * therefore repeat the same edits.
 */
#include "mutate.h"

#include <algorithm>
#include <cstring>

namespace fuzzdriver {

namespace {

const std::int64_t kInteresting[] = {0, 1, -1, 16, 32, 64, 100, 127, 128, 255, 256, 512, 1000, 1024, 4096, 32767,
                                     32768, 65535, 65536, 0x7FFFFFFF, -0x80000000LL, 0xFFFFFFFFLL};

}  // namespace

Mutator::Mutator(std::uint64_t seed, std::vector<std::string> dictionary)
    : state_(seed ? seed : 0x9E3779B97F4A7C15ull), dictionary_(std::move(dictionary)) {}

std::uint64_t Mutator::Below(std::uint64_t bound) {
  // xorshift64*
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The callers in this file keep bound nonzero, either by adding one to a size or by testing that
  // the input is not empty first.
  return (state_ * 0x2545F4914F6CDD1Dull) % bound;
}

void Mutator::Mutate(Bytes& data, std::size_t maxLength, const std::vector<Bytes>& corpus) {
  // Below(4) is 0 to 3, so a call makes 1, 2, 4 or 8 edits.
  const std::uint64_t edits = std::uint64_t{1} << Below(4);
  for (std::uint64_t i = 0; i < edits; i++) MutateOnce(data, maxLength, corpus);
  // The edits clamp their own growth, so this mainly cuts an input that arrived longer than
  // maxLength.
  if (data.size() > maxLength) data.resize(maxLength);
}

void Mutator::Insert(Bytes& data, std::size_t maxLength, const std::uint8_t* bytes, std::size_t count) {
  if (data.size() >= maxLength) return;
  // For example, 10 bytes with maxLength 12 and count 5 insert only 2 bytes.
  count = std::min(count, maxLength - data.size());
  const std::size_t at = Below(data.size() + 1);
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + count);
}

void Mutator::Overwrite(Bytes& data, const std::uint8_t* bytes, std::size_t count) {
  if (data.size() < count) return;
  // The start ranges over 0 to size - count, so the copy ends inside data; 6 bytes and count 4
  // give a start of 0, 1 or 2.
  std::memcpy(data.data() + Below(data.size() - count + 1), bytes, count);
}

void Mutator::Splice(Bytes& data, std::size_t maxLength, const Bytes& other) {
  if (other.empty()) return;
  const std::size_t from = Below(other.size());
  // The piece stays inside other: with 5 bytes and from 3, count is 1 or 2.
  const std::size_t count = 1 + Below(other.size() - from);
  if (Below(2) == 0) {
    Insert(data, maxLength, other.data() + from, count);
  } else {  // a head of this input, then a piece of the other
    // Keeps a random head no longer than maxLength, so the subtraction on the next line cannot
    // wrap.
    data.resize(std::min<std::size_t>(Below(data.size() + 1), maxLength));
    const std::size_t fit = std::min(count, maxLength - data.size());
    data.insert(data.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                other.begin() + static_cast<std::ptrdiff_t>(from + fit));
  }
}

void Mutator::MutateOnce(Bytes& data, std::size_t maxLength, const std::vector<Bytes>& corpus) {
  std::uint8_t buf[8];
  // An empty input draws only cases 0 and 1, since every other case indexes into data.
  switch (Below(data.empty() ? 2 : 11)) {
    case 0: {  // insert a run of one random byte, or random bytes
      const std::size_t count = 1 + Below(Below(8) == 0 ? 64 : 4);
      const bool same = Below(2) == 0;
      Bytes run(count);
      // Bytes are filled in order, so when same holds, every byte after the first copies run[0],
      // which is random.
      for (auto& b : run) b = static_cast<std::uint8_t>(same && &b != run.data() ? run[0] : Below(256));
      Insert(data, maxLength, run.data(), run.size());
      break;
    }
    case 1: {  // a dictionary word or a splice with another input
      if (!dictionary_.empty() && (corpus.empty() || Below(2) == 0)) {
        const std::string& word = dictionary_[Below(dictionary_.size())];
        const auto* w = reinterpret_cast<const std::uint8_t*>(word.data());
        if (Below(2) == 0 || data.size() < word.size()) Insert(data, maxLength, w, word.size());
        else Overwrite(data, w, word.size());
      } else if (!corpus.empty()) {
        Splice(data, maxLength, corpus[Below(corpus.size())]);
      }
      break;
    }
    case 2: data[Below(data.size())] ^= static_cast<std::uint8_t>(1u << Below(8)); break;
    case 3: data[Below(data.size())] = static_cast<std::uint8_t>(Below(256)); break;
    case 4: data[Below(data.size())] += static_cast<std::uint8_t>(Below(35)) - 17; break;
    case 5: {  // erase a range
      const std::size_t at = Below(data.size());
      // The count never runs past the end: with 5 bytes and at 3, count is 1 or 2.
      const std::size_t count = 1 + Below(std::min<std::size_t>(data.size() - at, Below(4) == 0 ? 256 : 8));
      data.erase(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + count));
      break;
    }
    case 6: {  // a well-known integer, 1, 2 or 4 bytes, either byte order
      const std::uint64_t value = static_cast<std::uint64_t>(kInteresting[Below(std::size(kInteresting))]);
      const std::size_t width = std::size_t{1} << Below(3);
      const bool big = Below(2) == 0;
      // Bytes are taken low byte first, and big stores them reversed. For example, 256 at width 2
      // gives 01 00 when big and 00 01 otherwise.
      for (std::size_t i = 0; i < width; i++) buf[big ? width - 1 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
      Overwrite(data, buf, width);
      break;
    }
    case 7: {  // copy a chunk of the input over another place, or insert it
      const std::size_t from = Below(data.size());
      const std::size_t count = 1 + Below(std::min<std::size_t>(data.size() - from, 64));
      // The chunk is copied out first, because inserting a range of data into data itself would
      // read through invalidated iterators.
      const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + count));
      if (Below(2) == 0) Insert(data, maxLength, chunk.data(), chunk.size());
      else Overwrite(data, chunk.data(), chunk.size());
      break;
    }
    case 8: {  // swap two bytes
      std::swap(data[Below(data.size())], data[Below(data.size())]);
      break;
    }
    case 9:  // cut the tail, or repeat a chunk up to the length limit: slow paths show on long inputs only
      if (Below(4) != 0) {
        data.resize(Below(data.size()) + 1);
      } else {
        const std::size_t from = Below(data.size());
        const std::size_t count = 1 + Below(std::min<std::size_t>(data.size() - from, 32));
        const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(from),
                          data.begin() + static_cast<std::ptrdiff_t>(from + count));
        // Allows as many copies as fit in the free room. For example, maxLength 100, 20 bytes and
        // count 8 allow 1 to 10 copies; with no room the draw is 1 and the loop adds nothing.
        const std::size_t times = 1 + Below(std::max<std::size_t>(1, (maxLength - std::min(maxLength, data.size())) / count));
        for (std::size_t i = 0; i < times && data.size() + count <= maxLength; i++)
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(from), chunk.begin(), chunk.end());
      }
      break;
    default: {  // an ASCII digit run or a printable byte: most targets read text
      const char digits[] = "0123456789-+ \t\r\n";
      // Subtracting one from sizeof leaves out the string's closing NUL, and 32 + Below(95) spans
      // printable ASCII 32 to 126.
      data[Below(data.size())] = static_cast<std::uint8_t>(Below(2) ? digits[Below(sizeof(digits) - 1)] : 32 + Below(95));
      break;
    }
  }
}

}  // namespace fuzzdriver
