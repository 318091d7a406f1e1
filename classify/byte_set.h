// A set of bytes: the data that says which bytes a rule looks for (the
// bytes that separate words, end a line, are dropped).  Each set is named
// once, as a constant, in the code that owns its rule; the classifiers take
// it and look for its bytes, and decide nothing else.
#ifndef DIRWEAVE_CLASSIFY_BYTE_SET_H_
#define DIRWEAVE_CLASSIFY_BYTE_SET_H_

#include <cstddef>
#include <initializer_list>

// The classifiers and the sets they take are small, and used in the
// innermost loops: always inline, even where the compiler optimises for
// size.
#if defined(__GNUC__) || defined(__clang__)
#define DIRWEAVE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DIRWEAVE_ALWAYS_INLINE inline
#endif

// The classifier's header (classify.h picks it) names the namespace.
#ifndef DIRWEAVE_CLASSIFIER_NS
#error "include classify/classify.h"
#endif

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {

// Not a constant expression: a set given more bytes than it holds does not
// compile where it is a constant.
inline void more_bytes_than_a_set_holds() {}

class ByteSet {
 public:
  // The most bytes a set holds: the classifiers compare a block of bytes
  // with each of them in turn.
  static constexpr std::size_t kMaxSize = 4;

  // The set of the bytes listed (repeats count once).
  // REQUIRES: at most kMaxSize different bytes.
  constexpr ByteSet(std::initializer_list<char> bytes) {
    for (const char c : bytes) {
      add(c);
    }
  }

  DIRWEAVE_ALWAYS_INLINE constexpr std::size_t size() const { return size_; }
  DIRWEAVE_ALWAYS_INLINE constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  DIRWEAVE_ALWAYS_INLINE constexpr bool empty() const { return size_ == 0; }

  DIRWEAVE_ALWAYS_INLINE constexpr bool contains(char c) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (bytes_[i] == c) {
        return true;
      }
    }
    return false;
  }

  // The bytes of both sets.
  constexpr ByteSet operator|(const ByteSet& other) const {
    ByteSet both = *this;
    for (std::size_t i = 0; i < other.size_; ++i) {
      both.add(other.bytes_[i]);
    }
    return both;
  }

  // The bytes of this set that are also in `other`.
  constexpr ByteSet operator&(const ByteSet& other) const {
    return without(without(other));
  }

  // The bytes of this set for which `keep` holds.
  constexpr ByteSet only(bool (*keep)(char)) const {
    ByteSet kept{};
    for (std::size_t i = 0; i < size_; ++i) {
      if (keep(bytes_[i])) {
        kept.add(bytes_[i]);
      }
    }
    return kept;
  }

  // The bytes of this set that are not in `other`.
  constexpr ByteSet without(const ByteSet& other) const {
    ByteSet rest{};
    for (std::size_t i = 0; i < size_; ++i) {
      if (!other.contains(bytes_[i])) {
        rest.add(bytes_[i]);
      }
    }
    return rest;
  }

 private:
  constexpr void add(char c) {
    if (contains(c)) {
      return;
    }
    if (size_ == kMaxSize) {
      more_bytes_than_a_set_holds();
      return;
    }
    bytes_[size_++] = c;
  }

  char bytes_[kMaxSize] = {};
  std::size_t size_ = 0;
};

}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_BYTE_SET_H_
