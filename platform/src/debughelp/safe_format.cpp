// printf-style formatting without allocation or locale, for signal handlers.
#include <cstdint>
#include <cstring>

#include "plat/debughelp.h"

namespace {

// Collects output into the caller's buffer. Put counts every character, even once no room is left,
// so count ends as the length the whole result would have.
struct Out {
  char* p;
  size_t left;  // room before the terminator
  int count = 0;
  void Put(char c) {
    if (left > 0) {
      *p++ = c;
      --left;
    }
    ++count;
  }
  void Pad(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
};

// The flags, width and size prefix of one conversion; each '%' starts from these defaults.
struct Field {
  bool left = false, zero = false;
  int width = 0;
  int longs = 0;  // 0 int, -1 short, 1 long, 2 long long / size_t
};

// The digits of value in the base, most significant first, into buf; their count.
int Digits(uint64_t value, unsigned base, bool upper, char* buf) {
  // Works for any base up to 16. The do-while writes "0" for zero. tmp holds the digits in
  // reverse, so 255 in base 16 gives "ff" and returns 2. Twenty digits cover any 64-bit value in
  // base 10.
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = set[value % base];
    value /= base;
  } while (value);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

// Places the padding by the flags. For -42 at width 5: zero gives "-0042", plain gives "  -42",
// and left gives "-42  ".
void Emit(Out& out, const Field& field, bool negative, const char* digits, int n) {
  const int len = n + (negative ? 1 : 0);
  const int pad = field.width > len ? field.width - len : 0;
  if (!field.left && !field.zero) out.Pad(' ', pad);
  if (negative) out.Put('-');
  if (!field.left && field.zero) out.Pad('0', pad);
  for (int i = 0; i < n; ++i) out.Put(digits[i]);
  if (field.left) out.Pad(' ', pad);
}

}  // namespace

namespace plat {

int SafeFormat(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  // One byte is held back for the terminator, so left starts at size - 1.
  Out out{buffer, size - 1};
  for (const char* f = format ? format : ""; *f; ++f) {
    if (*f != '%') {
      out.Put(*f);
      continue;
    }
    Field field;
    ++f;
    // Flags may repeat and come in any order.
    for (;; ++f) {
      if (*f == '-') field.left = true;
      else if (*f == '0') field.zero = true;
      else break;
    }
    while (*f >= '0' && *f <= '9') field.width = field.width * 10 + (*f++ - '0');
    // "ll" gives 2 and "h" gives -1. Both 'l' and 'll' read a long long argument.
    for (;; ++f) {
      if (*f == 'h') field.longs = -1;
      else if (*f == 'l') field.longs = field.longs == 1 ? 2 : 1;
      else if (*f == 'z') field.longs = 2;
      else break;
    }
    char digits[24];
    switch (*f) {
      case 'd':
      case 'i': {
        int64_t v = field.longs >= 1 ? va_arg(args, long long) : va_arg(args, int);
        if (field.longs == -1) v = static_cast<short>(v);
        // The negation is done in unsigned arithmetic, so INT64_MIN still yields its magnitude.
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        Emit(out, field, v < 0, digits, Digits(magnitude, 10, false, digits));
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t v = field.longs >= 1 ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
        if (field.longs == -1) v = static_cast<unsigned short>(v);
        const unsigned base = *f == 'u' ? 10 : 16;
        Emit(out, field, false, digits, Digits(v, base, *f == 'X', digits));
        break;
      }
      case 'p': {
        const uint64_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        // "0x" is written ahead of Emit, so the width pads only the hex digits.
        out.Put('0');
        out.Put('x');
        Emit(out, field, false, digits, Digits(v, 16, false, digits));
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        // A character never takes zero padding.
        Emit(out, Field{field.left, false, field.width, 0}, false, &c, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        // A null string prints "(null)".
        if (!s) s = "(null)";
        Field text = field;
        text.zero = false;
        Emit(out, text, false, s, static_cast<int>(strlen(s)));
        break;
      }
      case '%': out.Put('%'); break;
      // Stepping back lets the loop's ++f land on the terminator and stop.
      case '\0': --f; break;  // a lone % at the end
      default:  // an unknown conversion is written as it stands
        out.Put('%');
        out.Put(*f);
        break;
    }
  }
  *out.p = '\0';
  // Returns the characters actually written. With size 4, "hello" stores "hel" and returns 3,
  // while count is 5.
  return out.count < static_cast<int>(size) ? out.count : static_cast<int>(size) - 1;
}

int SafeFormatF(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = SafeFormat(out, size, format, args);
  va_end(args);
  return n;
}

}  // namespace plat
