#include "source/hz_decoder.h"

#include <algorithm>
#include <array>

#include "kernels/hz_plain.h"

namespace yot {
namespace {

constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The high bit that a stretch gives the bytes of a span.
constexpr std::uint8_t span_bit(std::uint8_t in_hz) { return in_hz == 1 ? 0x80 : 0x00; }

}  // namespace

bool HzDecoder::decode() {
  decode_stretch();
  if (ring_.pending()) return true;
  // Nothing was decided from the buffered bytes (they end inside an escape or
  // a line end, or the input has ended): one step byte by byte.
  if (!slow_step()) return false;
  decode_stretch();
  return true;
}

bool HzDecoder::slow_step() {
  for (;;) {
    int m = in_.get();
    if (m < 0) return false;
    // A span is read in pairs: a "~" as the second byte of a pair is that byte.
    if (m == '~' && !(in_hz == 1 && half_)) {
      int n = in_.get();
      if (n < 0) return false;
      if (n == '}') {
        in_hz = 0;
        half_ = false;
        continue;
      }
      if (n == '{') {
        in_hz = 1;
        half_ = false;
        continue;
      }
      if (n == CR || n == LF) {
        if (n == CR) {
          int x = in_.get();
          if (x < 0) return false;
          if (x != LF) unread();
        }
        in_hz = 0;
        half_ = false;
        continue;
      }
      // "~~" outside a span is one literal tilde.
      if (!(n == '~' && in_hz == 0)) unread();
      ring_.put_in(in_hz ? 0xFE : 0x7E);
      half_ = in_hz == 1;
      return true;
    }
    if (m == CR || m == LF) {
      if (m == CR) {
        int x = in_.get();
        if (x < 0) return false;
        if (x != LF) unread();
      }
      if (in_hz & settings_.fix) continue;
      if (settings_.wrap_up) {
        int r = wrap_it();
        if (r == 0) continue;
        if (r == 2) put_line_end();
      }
      put_line_end();
      in_hz = 0;
      half_ = false;
      return true;
    }
    ring_.put_in(in_hz == 1 ? (m | 0x80) : (m & 0x7F));
    half_ = in_hz == 1 && !half_;
    return true;
  }
}

void HzDecoder::put_line_end() {
  ring_.put_in(CR);
  ring_.put_in(LF);
}

// Decodes ahead, exactly as later steps would, while the buffered bytes
// decide every outcome: plain runs, escapes and line ends (wrap_it looks
// ahead on the stream itself). The characters are gathered in one piece and
// then put into the ring. Stops after about kStretch characters, so that the
// ring keeps what the reader may step back over.
void HzDecoder::decode_stretch() {
  if (in_.text_mode()) return;
  const std::uint8_t fix = settings_.fix;
  const bool wrap_up = settings_.wrap_up != 0;
  std::array<std::uint8_t, kStretch + 8> made;  // a line end may pass the limit by one pair
  std::size_t count = 0;
  while (count < kStretch) {
    std::size_t n = 0;
    const std::uint8_t* const p = in_.peek(n);
    if (n == 0) break;
    const std::uint8_t* s = p;
    const std::uint8_t* const e = p + n;
    std::uint8_t* d = made.data() + count;
    std::uint8_t* const limit = made.data() + kStretch;
    std::uint8_t hz = in_hz;
    std::uint8_t set = span_bit(hz);
    bool half = half_;  // inside a span: the first byte of a pair is out
    bool undecided = false;
    bool wrap = false;
    // The tilde or line end at s, the bytes it needs buffered; false when
    // wrap_it must look on.
    auto decide = [&]() -> bool {
      if (s[0] == '~' && hz == 1 && half) {
        // The second byte of a pair: the byte after it is not looked at.
        *d++ = 0xFE;
        s += 1;
        half = false;
        return true;
      }
      if (s[0] == '~') {
        const std::uint8_t c = s[1];
        if (c == '}' || c == '{') {
          hz = c == '{' ? 1 : 0;
          half = false;
          s += 2;
        } else if (c == CR || c == LF) {
          // The continuation mark and its line end vanish; a span that was open closes.
          hz = 0;
          half = false;
          s += c == CR && s[2] == LF ? 3 : 2;
        } else {
          *d++ = hz ? 0xFE : 0x7E;
          // "~~" outside a span is one literal tilde.
          s += c == '~' && hz == 0 ? 2 : 1;
          half = hz == 1;
        }
        set = span_bit(hz);
        return true;
      }
      // A line end: CR LF, a lone CR or a lone LF.
      s += s[0] == CR && s[1] == LF ? 2 : 1;
      if ((hz & fix) != 0) return true;
      if (wrap_up) return false;
      d[0] = CR;
      d[1] = LF;
      d += 2;
      hz = 0;
      half = false;
      set = 0x00;
      return true;
    };
    // Bytes copied inside a span go on with the pairs.
    auto copied = [&](std::size_t k) {
      if (hz == 1 && (k & 1) != 0) half = !half;
    };
    // Far from the ends of the input and of the stretch, sixteen bytes a
    // step, and each escape or line end decided where it stands.
    const std::uint8_t* const s_far = e - std::min<std::size_t>(n, 32);
    const std::uint8_t* const d_far = limit - 32;
    while (s < s_far && d < d_far) {
      const std::size_t k = kernels::copy_plain(s, 16, d, set);
      s += k;
      d += k;
      copied(k);
      if (k < 16 && !decide()) {
        wrap = true;
        break;
      }
    }
    while (!wrap && s < e && d < limit) {
      const std::size_t room = std::min(static_cast<std::size_t>(e - s), static_cast<std::size_t>(limit - d));
      const std::size_t k = kernels::copy_plain(s, room, d, set);
      s += k;
      d += k;
      copied(k);
      if (k == room) break;
      const std::size_t left = static_cast<std::size_t>(e - s);
      const bool second = s[0] == '~' && hz == 1 && half;  // decided by the byte alone
      if (!second && (s[0] == '~' ? left < 2 || (s[1] == CR && left < 3) : s[0] == CR && left < 2)) {
        undecided = true;
        break;
      }
      if (!decide()) wrap = true;
    }
    in_hz = hz;
    half_ = half;
    in_.skip(static_cast<std::size_t>(s - p));
    ring_.put_many(made.data() + count, static_cast<std::size_t>(d - made.data()) - count);
    count = static_cast<std::size_t>(d - made.data());
    if (undecided) break;
    if (wrap) {
      // wrap_it reads the last character decoded back from the ring.
      const int r = wrap_it();
      if (r == 0) continue;
      if (r == 2) put_line_end();
      put_line_end();
      count += r == 2 ? 4 : 2;  // they went straight into the ring
      in_hz = 0;
      half_ = false;
    }
  }
}

int HzDecoder::wrap_it() {
  int m = in_.get();
  if (m < 0) return 1;
  if (m == CR || m == LF) {
    if (m == CR) {
      int x = in_.get();
      if (x >= 0 && x != LF) unread();
    }
    return 2;
  }
  std::int64_t back = 1;
  int result;
  if (m == 0x09) {
    result = 1;
  } else if (m == ' ') {
    int seen = 1;
    while (seen < 4) {
      int x = in_.get();
      if (x < 0) break;
      ++back;
      if (x != ' ') break;
      ++seen;
    }
    result = seen == 4 ? 1 : 0;
  } else if (m == '~') {
    result = -1;
    int n = in_.get();
    if (n < 0) {
      result = 1;
    } else {
      ++back;
      if (n != '{') {
        result = 1;
      } else {
        int first = in_.get();
        if (first < 0) {
          result = 1;
        } else {
          ++back;
          if ((first | 0x80) == 0xA1) {
            int seen = 1;
            while (seen < 4) {
              int x = in_.get();
              if (x < 0) break;
              ++back;
              if ((x | 0x80) != (first | 0x80)) break;
              ++seen;
            }
            if (seen == 4) result = 1;
          }
        }
      }
    }
    // The previous character is the last one decoded before this line end.
    if (result < 0) result = ring_.last_character() <= 0xA0 ? 1 : 0;
  } else {
    result = ring_.last_character() < 0xA0 ? 1 : 0;
  }
  in_.seek_relative(-back);
  return result;
}

}  // namespace yot
