#include "classify/classifier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "charset/utf8.h"
#include "classify/utf8_validator.h"
#include "classify/chinese_test.h"
#include "classify/uue_lines.h"
#include "kernels/scan.h"

namespace yot {
namespace {

constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t CR = 0x0D;
constexpr std::size_t kLineLimit = 99;


}  // namespace

std::size_t name_position(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

namespace {

// check_bin: a low and a middle control byte, or a NUL (no text holds one),
// anywhere in the raw bytes. Also whether any byte is 80 or above.
class CheckBin {
 public:
  // True once the file is known to be binary: the answer cannot change after that.
  bool add(const std::uint8_t* p, std::size_t n) {
    const kernels::Minima m = kernels::minima(p, n);
    nul_ |= m.least == 0x00;
    low_ |= m.least <= 0x06;
    middle_ |= m.above_0e <= 0x1F - 0x0E;
    high_ |= m.greatest >= 0x80;
    return nul_ || (low_ && middle_);
  }
  bool seven_bit() const { return !high_; }
  void tell(Evidence& e) const {
    e.nul = nul_;
    e.low = low_;
    e.middle = middle_;
    e.seven_bit = !high_;
  }

 private:
  bool nul_ = false, low_ = false, middle_ = false, high_ = false;
};

// A well-formed HZ span in the raw bytes, reading escapes as the HZ decoder
// does: "~{" outside a span, one or more pairs (first byte 21-77, second
// 21-7E), then "~}" at a pair boundary, with no line end between.
class HzSpanFinder {
 public:
  bool found() const { return state_ == State::kFound; }
  // The pairs of the span found.
  unsigned pairs() const { return found() ? pairs_ : 0; }

  void raw(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n && state_ != State::kFound; ++i) {
      if (state_ == State::kOut) {
        // Only a "~" matters outside a span.
        const void* t = std::memchr(p + i, '~', n - i);
        if (!t) return;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(t) - p);
      }
      step(p[i]);
    }
  }

 private:
  enum class State { kOut, kOutTilde, kOutCr, kFirst, kSecond, kSpanTilde, kBroken, kBrokenTilde, kFound };

  static bool line_end(std::uint8_t b) { return b == CR || b == LF; }

  void step(std::uint8_t b) {
    switch (state_) {
      case State::kOut:
        if (b == '~') state_ = State::kOutTilde;
        return;
      case State::kOutTilde:
        // "~~" is one tilde, "~" and a line end join the lines; any other byte is read again.
        state_ = b == '{' ? State::kFirst : b == CR ? State::kOutCr : State::kOut;
        pairs_ = 0;
        return;
      case State::kOutCr:
        state_ = State::kOut;
        if (b != LF) step(b);
        return;
      case State::kFirst:
        state_ = b == '~' ? State::kSpanTilde : line_end(b) ? State::kOut
                 : b >= 0x21 && b <= 0x77 ? State::kSecond : State::kBroken;
        return;
      case State::kSecond:
        if (b >= 0x21 && b <= 0x7E) {
          ++pairs_;
          state_ = State::kFirst;
          return;
        }
        state_ = line_end(b) ? State::kOut : State::kBroken;
        return;
      case State::kSpanTilde:
        if (b == '}') {
          state_ = pairs_ > 0 ? State::kFound : State::kOut;
          return;
        }
        state_ = State::kBroken;
        step(b);
        return;
      case State::kBroken:
        // Still inside a span, until "~}" or a line end closes it.
        if (b == '~') state_ = State::kBrokenTilde;
        if (line_end(b)) state_ = State::kOut;
        return;
      case State::kBrokenTilde:
        state_ = b == '}' || b == LF ? State::kOut : b == CR ? State::kOutCr
                 : b == '~' ? State::kBrokenTilde : State::kBroken;
        return;
      case State::kFound:
        return;
    }
  }

  State state_ = State::kOut;
  unsigned pairs_ = 0;
};

// The HZ scan, one piece of text at a time (CRs still in it); its counters
// count modulo 256.
class HzScan {
 public:
  bool found() const { return found_; }
  void tell(Evidence& e) const {
    e.hz_scan = found_;
    e.hz_opens = opens_;
    e.hz_closes = closes_;
    e.hz_line_ends = line_ends_;
  }

  void text(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t* end = p + n;
    while (!found_ && p < end) {
      if (!tilde_) {
        // Only a "~" matters: pass over everything before the next one.
        p = static_cast<const std::uint8_t*>(std::memchr(p, '~', static_cast<std::size_t>(end - p)));
        if (!p) return;
        ++p;
        tilde_ = true;
        continue;
      }
      std::uint8_t d = *p++;
      if (d == CR) continue;  // dropped: the pair goes on with the next character
      // A second "~" is the start of the next pair.
      tilde_ = d == '~';
      if (d == '{') {
        ++opens_;
      } else if (d == '}') {
        ++closes_;
      } else if (d == LF) {
        ++line_ends_;
      }
      found_ = opens_ >= 5 && (closes_ >= 2 || line_ends_ >= 3);
    }
  }

 private:
  bool tilde_ = false, found_ = false;
  std::uint8_t opens_ = 0, closes_ = 0, line_ends_ = 0;
};

// The line and HZ tests over the file as the text-mode stream reads it (every
// CR dropped, a 0x1A ends it), its lines cut as read_line cuts them.
class TextTests {
 public:
  // `uue_size`: the count of our own full data lines; `continues`: the count
  // of the full lines of data that a later section would go on with (0: none).
  TextTests(std::uint8_t uue_size, unsigned continues) : begin_(uue_size), later_(uue_size, continues) {}

  // True while a result still depends on more text.
  bool wants_text() const {
    if (ended_) return false;
    return !begin_.found() || uubin_.wants_lines();
  }

  // The next raw bytes of the file.
  void raw(const std::uint8_t* p, std::size_t n) {
    const void* stop = std::memchr(p, 0x1A, n);
    if (stop) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - p);
    if (!begin_.found() && !hz_.found()) hz_.text(p, n);
    cut_lines(p, n);
    if (stop) end(true);
  }

  // The end of the text: a 0x1A, or else the end of the file.
  void end(bool at_1a = false) {
    if (ended_) return;
    const bool before = begin_.found();
    if (piece_ > 0 && wants_text()) line(piece_line_.data(), piece_, false);
    begin_.end();
    later_.end();
    uubin_.end();
    // read_line looked past the end of the file for the rest of this line.
    decided_at_end_ = !at_1a && before != begin_.found();
    ended_ = true;
    ended_at_1a_ = at_1a;
  }

  const BeginTest& begin() const { return begin_; }
  const LaterSection& later() const { return later_; }
  const CheckUubin& uubin() const { return uubin_; }
  const HzScan& hz() const { return hz_; }
  // True when the text ran to the end of the file (no 0x1A before it).
  bool reached_file_end() const { return !ended_at_1a_; }
  // True when the line that decided the line test ran into the end of the file.
  bool decided_at_end() const { return decided_at_end_; }

 private:
  // A line ends after its line feed or at 99 characters, every CR dropped. In
  // the usual CR LF the CR stands in for the line end; a line with other CRs is
  // copied without them first. A line that spans two blocks is collected in
  // `piece_line_`.
  void cut_lines(const std::uint8_t* p, std::size_t n) {
    bool any_cr = std::memchr(p, CR, n) != nullptr;
    std::size_t from = 0, crs = 0, last_cr = 0;
    for (std::size_t at = 0; at < n; at += 64) {
      std::size_t w = std::min<std::size_t>(64, n - at);
      std::uint64_t lf = kernels::marks(p + at, w, LF), cr = any_cr ? kernels::marks(p + at, w, CR) : 0;
      // Every CR of the block stands before a line feed in it: each line is
      // whole, a CR LF one with its CR in place of the line end.
      if (crs == 0 && (cr & ~(lf >> 1)) == 0) {
        for (; lf != 0; lf &= lf - 1) {
          const int bit = std::countr_zero(lf);
          const std::size_t i = at + static_cast<std::size_t>(bit);
          const bool cr_lf = bit > 0 && ((cr >> (bit - 1)) & 1) != 0;
          whole(p + from, i + (cr_lf ? 0 : 1) - from, cr_lf);
          from = i + 1;
          if (!wants_text()) return;
        }
        continue;
      }
      for (std::uint64_t m = lf | cr; m != 0; m &= m - 1) {
        int bit = std::countr_zero(m);
        std::size_t i = at + static_cast<std::size_t>(bit);
        if ((cr >> bit) & 1) {
          ++crs;
          last_cr = i;
          continue;
        }
        if (crs == 0) {
          whole(p + from, i + 1 - from, false);
        } else if (crs == 1 && last_cr + 1 == i) {
          whole(p + from, i - from, true);
        } else {
          std::size_t k = without_cr(p + from, i + 1 - from);
          take(kept_.data(), k, true, false);
        }
        from = i + 1;
        crs = 0;
        if (!wants_text()) return;
      }
    }
    if (crs == 0) {
      take(p + from, n - from, false, false);
    } else {
      std::size_t k = without_cr(p + from, n - from);
      take(kept_.data(), k, false, false);
    }
  }

  // The `n` bytes at `p` without their CRs, in `kept_`; returns their number.
  std::size_t without_cr(const std::uint8_t* p, std::size_t n) {
    if (kept_.size() < n) kept_.resize(n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      kept_[k] = p[i];
      k += p[i] != CR;
    }
    return k;
  }

  // A whole line, its line feed last (with `cr_lf`, a CR standing in for it).
  [[gnu::always_inline]] void whole(const std::uint8_t* p, std::size_t len, bool cr_lf) {
    if (piece_ == 0 && len <= kLineLimit) {
      line(p, len, cr_lf);  // the usual line, whole in this block
    } else {
      take(p, len, true, cr_lf);
    }
  }

  // The next `n` characters of the current line; with `closed`, the last of them is its line end.
  void take(const std::uint8_t* p, std::size_t n, bool closed, bool cr_lf) {
    while (piece_ + n >= kLineLimit) {
      std::size_t k = kLineLimit - piece_;
      emit(p, k, cr_lf && k == n);
      p += k;
      n -= k;
      if (!wants_text()) return;
    }
    if (n == 0) return;
    if (closed) {
      emit(p, n, cr_lf);
      return;
    }
    std::memcpy(piece_line_.data() + piece_, p, n);
    piece_ += n;
  }

  void emit(const std::uint8_t* p, std::size_t k, bool cr_lf) {
    if (piece_ == 0) {
      line(p, k, cr_lf);
      return;
    }
    std::memcpy(piece_line_.data() + piece_, p, k);
    if (cr_lf) piece_line_[piece_ + k - 1] = LF;
    line(piece_line_.data(), piece_ + k, false);
    piece_ = 0;
  }

  [[gnu::always_inline]] void line(const std::uint8_t* p, std::size_t len, bool cr_lf) {
    const bool ends = cr_lf || p[len - 1] == LF;
    if (rest_of_line_) {
      // A begin line or heading is read whole: its rest is no line.
      rest_of_line_ = !ends;
      if (!later_.wants_lines()) return;
      whole_.append(reinterpret_cast<const char*>(p), std::min(len, kWholeLine - std::min(kWholeLine, whole_.size())));
      if (!rest_of_line_) later_.line(whole_start_.data(), kLineLimit, &whole_);
      return;
    }
    rest_of_line_ = !ends && len == kLineLimit && read_whole(p, len);
    // Standing in for the line end, a CR is never read as anything but the last character.
    if (!begin_.found()) begin_.line(p, len);
    uubin_.line(p, len);
    if (!later_.wants_lines()) return;
    if (!rest_of_line_) {
      later_.line(p, len, nullptr);
      return;
    }
    std::memcpy(whole_start_.data(), p, len);
    whole_.assign(reinterpret_cast<const char*>(p), len);
  }

  BeginTest begin_;
  LaterSection later_;
  CheckUubin uubin_;
  HzScan hz_;
  // A line read whole for the later-section test: its first 99 characters and all of it.
  std::array<std::uint8_t, kLineLimit> whole_start_{};
  std::string whole_;
  std::vector<std::uint8_t> kept_;
  std::array<std::uint8_t, kLineLimit> piece_line_{};
  std::size_t piece_ = 0;
  bool rest_of_line_ = false;
  bool ended_ = false, ended_at_1a_ = false, decided_at_end_ = false;
};

Classification kind_only(std::uint8_t kind) {
  Classification c;
  c.kind = kind;
  return c;
}

// The kind from the tests' findings. A read error ends that read and every
// later read of the same stream: the tests that read again see nothing.
Classification decide(const TextTests& text, const CheckBin& bin, const HzSpanFinder& span, Utf8Validator& utf8,
                      bool utf8_test, const ChineseTest* chinese, const ChineseTests& on, bool error) {
  // A file that holds a begin line and its data is never a later section.
  if (text.begin().found()) {
    Classification found = kind_only(IN_UUE);
    if (text.begin().base64()) {
      found.decodes = found.base64 = true;
      return found;
    }
    // check_uubin reads the lines again from the start: nothing, when the line test ran into the error.
    if (error && text.decided_at_end()) return found;
    found.decodes = text.uubin().binary() || text.uubin().empty();
    if (!found.decodes && !error) {
      const ChineseTest& held = text.uubin().chinese();
      found.text = utf8_test && text.uubin().utf8_text() ? std::uint8_t{IN_UTF8} : held.kind(on.gbk, on.big5);
      found.gbk = found.text == IN_GB18030 && !held.four_byte();
    }
    return found;
  }
  if (text.later().found()) return kind_only(IN_UUE_NEXT);
  // So does the HZ scan, after a line test that read to the end of the file.
  if (error && text.reached_file_end()) return kind_only(IN_GB);
  // Short HZ is HZ too: 7-bit text with one well-formed span.
  const bool hz = text.hz().found() || (bin.seven_bit() && span.found() && !error);
  if (hz) return kind_only(IN_HZ);
  // HZ is 7-bit, so UTF-8 text is never HZ by its spans; valid to the end, it is no GB text.
  if (error) return kind_only(IN_GB);
  if (utf8_test && utf8.is_utf8()) return kind_only(IN_UTF8);
  if (!chinese) return kind_only(IN_GB);
  Classification found = kind_only(chinese->kind(on.gbk, on.big5));
  found.gbk = found.kind == IN_GB18030 && !chinese->four_byte();
  return found;
}

// What the tests saw, beside the kind they gave: the data's bytes for
// uuencoded text, else the file's.
void tell_evidence(Classification& found, const TextTests& text, const CheckBin& bin, const HzSpanFinder& span,
                   const ChineseTest* chinese) {
  Evidence& e = found.evidence;
  bin.tell(e);
  text.hz().tell(e);
  e.hz_span_pairs = span.pairs();
  text.later().tell(e);
  if (found.kind == IN_UUE && !found.base64) {
    const CheckUubin& data = text.uubin();
    data.tell(e);
    e.chinese_read = true;
    e.chinese = data.chinese().evidence();
    return;
  }
  e.chinese_read = chinese != nullptr;
  if (chinese) e.chinese = chinese->evidence();
}

}  // namespace

// One read of the file serves every test: the binary test on the raw bytes,
// the line and HZ tests on the same bytes as the text-mode stream gives them.
Classification Classifier::check_file(const std::string& c, unsigned continues) {
  InStream in;
  if (!fs_.open_in(c, false, in)) {
    Classification none = kind_only(IN_NONE);
    none.open_error = in.os_error();
    return none;
  }
  CheckBin bin;
  TextTests text(uue_size_, continues);
  HzSpanFinder span;
  Utf8Validator utf8;
  // Text that is valid UTF-8 so far needs no other reading of its bytes: the
  // GBK and Big5 test starts where the UTF-8 test fails (before it, ASCII).
  ChineseTest chinese;
  const bool chinese_on = chinese_.gbk || chinese_.big5;
  bool chinese_started = false, utf8_held_high = false;
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    if (bin.add(p, n)) {
      Classification binary = kind_only(IN_BINARY);
      bin.tell(binary.evidence);
      return binary;
    }
    if (text.wants_text()) text.raw(p, n);
    if (bin.seven_bit()) span.raw(p, n);
    // ASCII leaves the UTF-8 test as it found it: it starts with the first block that is not 7-bit.
    if (utf8_ && utf8.valid() && !bin.seven_bit()) {
      utf8.add(p, n);
      utf8_held_high = utf8_held_high || utf8.valid();
    }
    if (chinese_on && !bin.seven_bit() && !(utf8_ && utf8.valid()) && !utf8_held_high) {
      if (!chinese_started) chinese.start_at(static_cast<std::uint64_t>(in.tell()));  // ASCII before it
      chinese_started = true;
      chinese.add(p, n);
    }
    in.skip(n);
  }
  text.end();
  const bool read_error = in.error();
  // UTF-8 that held beyond its first high block and failed later (or in the
  // bytes it held back to the end): the bytes are read again.
  const bool is_utf8 = utf8_ && utf8.is_utf8();
  if (chinese_on && utf8_held_high && !is_utf8 && !read_error) {
    chinese_started = read_chinese(c, chinese);
  } else if (chinese_started) {
    chinese.end();
  }
  Classification found =
      decide(text, bin, span, utf8, utf8_, chinese_started ? &chinese : nullptr, chinese_, read_error);
  tell_evidence(found, text, bin, span, chinese_started ? &chinese : nullptr);
  if (in.error()) found.read_error = in.os_error() != 0 ? in.os_error() : EIO;
  return found;
}

// The GBK and Big5 test over the whole file, in a read of its own.
bool Classifier::read_chinese(const std::string& c, ChineseTest& chinese) {
  InStream in;
  if (!fs_.open_in(c, false, in)) return false;
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    chinese.add(p, n);
    in.skip(n);
  }
  chinese.end();
  return !in.error();
}

std::optional<std::string> Classifier::get_name(const std::string& in_name, bool base64, std::string* message) {
  InStream in;
  if (!fs_.open_in(in_name, true, in)) {
    if (message) *message = "Fail to open file: " + in_name + ".\n";
    return std::nullopt;
  }
  Line line{};
  std::string begin_line;
  const bool found = base64 ? find_base64(in, &begin_line) : find_first_data_line(in, line.data(), &begin_line, nullptr) != 0;
  if (!found) return std::nullopt;
  return begin_file_name(begin_field(begin_line));
}

}  // namespace yot
