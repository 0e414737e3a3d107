// Random edits of an input: bit flips, bytes and well-known integers, inserted and erased runs, copies inside
// the input, dictionary words, and splices with another input of the corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzdriver {

using Bytes = std::vector<std::uint8_t>;

class Mutator {
 public:
  Mutator(std::uint64_t seed, std::vector<std::string> dictionary);

  // One to eight edits in a row; the result holds at most maxLength bytes.
  void Mutate(Bytes& data, std::size_t maxLength, const std::vector<Bytes>& corpus);
  std::uint64_t Below(std::uint64_t bound);  // uniform in [0, bound), bound > 0

 private:
  void MutateOnce(Bytes& data, std::size_t maxLength, const std::vector<Bytes>& corpus);
  void Insert(Bytes& data, std::size_t maxLength, const std::uint8_t* bytes, std::size_t count);
  void Overwrite(Bytes& data, const std::uint8_t* bytes, std::size_t count);
  void Splice(Bytes& data, std::size_t maxLength, const Bytes& other);

  std::uint64_t state_;
  std::vector<std::string> dictionary_;
};

}  // namespace fuzzdriver
