#include "convert/exact.h"

#include <algorithm>
#include <cstring>

#include "charset/gb18030.h"
#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "kernels/gb_block.h"
#include "output/utf8_writer.h"

namespace yot {
namespace {

// A byte that passes as it is: 01-7F, and in HZ not "~" (written "~~").
template <bool kHz>
constexpr bool plain_byte(std::uint8_t b) {
  return b - 1u < 0x7Fu && (!kHz || b != '~');
}

// Eight such bytes at p.
template <bool kHz>
inline bool plain_eight(const std::uint8_t* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::uint64_t stop = (w & kHighs) | zero_byte(w);
  if (kHz) stop |= zero_byte(w ^ (kOnes * '~'));
  return stop == 0;
}

// The UTF-8 forms of the GB2312 characters, by row and column from A1: the
// bytes in the low three bytes, their number in the top one. With
// `gb18030`, the pairs read as GB18030 reads them.
const std::uint32_t* utf8_forms(bool gb18030) {
  static const auto make = [](bool as_gb18030) {
    auto t = std::make_unique<std::uint32_t[]>(94 * 94);
    for (unsigned r = 0; r < 94; ++r) {
      for (unsigned c = 0; c < 94; ++c) {
        std::uint8_t q[4] = {};
        const std::uint16_t cp = pair_character(static_cast<std::uint8_t>(0xA1 + r),
                                                static_cast<std::uint8_t>(0xA1 + c), as_gb18030);
        const int n = cp == 0 ? 0 : utf8_encode(cp, q);
        t[r * 94 + c] = static_cast<std::uint32_t>(n) << 24 | q[2] << 16 | q[1] << 8 | q[0];
      }
    }
    return t;
  };
  if (gb18030) {
    static const auto forms = make(true);
    return forms.get();
  }
  static const auto forms = make(false);
  return forms.get();
}

// The UTF-8 form of the GB2312 character a b (assigned) at q (room for 4 bytes); its length.
inline std::size_t put_utf8(const std::uint32_t* forms, std::uint8_t a, std::uint8_t b, std::uint8_t* q) {
  const std::uint32_t f = forms[gb_index(a) * 94 + gb_index(b)];
  q[0] = static_cast<std::uint8_t>(f);
  q[1] = static_cast<std::uint8_t>(f >> 8);
  q[2] = static_cast<std::uint8_t>(f >> 16);
  return f >> 24;
}

}  // namespace

ExactConverter::ExactConverter(CharSource& source, Writers& writers, const Settings& settings)
    : src_(source),
      out_(writers),
      markers_(settings.error_out != 0),
      mask_(settings.hz_mask),
      form_(writers.mode.writer == WriterKind::kHzLine    ? Form::kHz
            : writers.mode.writer == WriterKind::kUtf8    ? Form::kUtf8
            : writers.mode.writer == WriterKind::kGb18030 ? Form::kGb18030
                                                          : Form::kGb),
      utf8_forms_(utf8_forms(writers.utf8.pairs_as_gb18030())),
      buf_(std::make_unique<std::uint8_t[]>(kBlock)) {}

void ExactConverter::open_span(std::uint8_t*& q) {
  if (span_) return;
  *q++ = '~';
  *q++ = '{';
  span_ = true;
}

void ExactConverter::close_span(std::uint8_t*& q) {
  if (!span_) return;
  *q++ = '~';
  *q++ = '}';
  span_ = false;
}

// The `k` pairs at s, each one that GB2312 assigns, in the output's form.
template <ExactConverter::Form F>
void ExactConverter::put_pairs(const std::uint8_t* s, std::size_t k, std::uint8_t*& q) {
  if (F == Form::kUtf8) {
    const std::uint32_t* const forms = utf8_forms_;
    for (std::size_t j = 0; j < 2 * k; j += 2) q += put_utf8(forms, s[j], s[j + 1], q);
    return;
  }
  const std::uint8_t mask = F == Form::kHz ? mask_ : 0xFF;
  if (F == Form::kHz) open_span(q);
  for (std::size_t j = 0; j < 2 * k; ++j) q[j] = s[j] & mask;
  q += 2 * k;
}

// Up to eight pairs of the complete rows at s (16 bytes readable); the
// number taken. In GB and HZ all 16 bytes are written.
template <ExactConverter::Form F>
std::size_t ExactConverter::put_block(const std::uint8_t* s, std::uint8_t*& q) {
  const std::size_t k = kernels::pairs_assigned(s);
  if (k == 0) return 0;
  if (F == Form::kUtf8) {
    put_pairs<F>(s, k, q);
    return k;
  }
  std::uint64_t w[2];
  std::memcpy(w, s, 16);
  if (F == Form::kHz) {
    open_span(q);
    const std::uint64_t mask = 0x0101010101010101u * mask_;
    w[0] &= mask;
    w[1] &= mask;
  }
  std::memcpy(q, w, 16);
  q += 2 * k;
  return k;
}

// The bytes from s that pass as they are (in HZ a "~" as "~~"); where they end.
template <ExactConverter::Form F>
const std::uint8_t* ExactConverter::put_plain(const std::uint8_t* s, const std::uint8_t* end,
                                              std::uint8_t*& q) {
  constexpr bool kHz = F == Form::kHz;
  if (kHz) close_span(q);
  if (kHz && *s == '~') {
    *q++ = '~';
    *q++ = '~';
    return s + 1;
  }
  // Copied as they are looked at: runs are short in real text.
  const std::uint8_t* r = s;
  for (; r + 8 <= end && plain_eight<kHz>(r); r += 8, q += 8) std::memcpy(q, r, 8);
  while (r < end && plain_byte<kHz>(*r)) *q++ = *r++;
  return r;
}

// The text and pairs of the window that need no closer look. No output byte
// comes of more than 4 input bytes' worth of room: "~}~~" for a "~" after a
// span, "~{" and a pair for two bytes.
template <ExactConverter::Form F>
std::size_t ExactConverter::put_code(std::uint32_t cp, std::uint8_t* q) {
  if (F == Form::kUtf8) return static_cast<std::size_t>(utf8_encode(cp, q));
  return static_cast<std::size_t>(unicode_to_gb18030(cp, q));
}

template <ExactConverter::Form F>
std::size_t ExactConverter::common(const std::uint8_t* const p, const std::uint32_t* wide, std::size_t n) {
  n = std::min(n, (kBlock - fill_ - 16) / 4);
  std::uint8_t* q = buf_.get() + fill_;
  const std::uint8_t* s = p;
  const std::uint8_t* const end = p + n;
  while (s < end) {
    const std::uint8_t b = *s;
    if (plain_byte<F == Form::kHz>(b) || (F == Form::kHz && b == '~')) {
      s = put_plain<F>(s, end, q);
    } else if (const std::size_t k = s + 16 <= end ? put_block<F>(s, q) : 0; k > 0) {
      s += 2 * k;
    } else if (b > 0x80 && s + 1 < end && s[1] > 0x80 && gb_assigned(b, s[1])) {
      // (0x80 is no second byte here: it may stand for a character.)
      put_pairs<F>(s, 1, q);
      s += 2;
    } else if (keeps(F) && b == 0x80 && wide != nullptr && wide[s - p] != 0 &&
               (wide[s - p] & Ring::kInvalidByte) == 0) {
      // A character that GB2312 lacks, by the code beside it.
      q += put_code<F>(wide[s - p], q);
      ++s;
    } else {
      break;
    }
  }
  fill_ = static_cast<std::size_t>(q - buf_.get());
  return static_cast<std::size_t>(s - p);
}

template <ExactConverter::Form F>
void ExactConverter::convert_as() {
  for (;;) {
    room(kBlock / 2);
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    if (n == 0 && src_.fill()) continue;
    const std::size_t taken = n == 0 ? 0 : common<F>(p, keeps(F) ? src_.peek_wide() : nullptr, n);
    src_.skip(taken);
    if (taken == 0 && !one_unit()) break;
  }
}

void ExactConverter::convert_all() {
  switch (form_) {
    case Form::kHz:
      convert_as<Form::kHz>();
      break;
    case Form::kGb:
      convert_as<Form::kGb>();
      break;
    case Form::kUtf8:
      convert_as<Form::kUtf8>();
      break;
    case Form::kGb18030:
      convert_as<Form::kGb18030>();
      break;
  }
  room(2);
  std::uint8_t* q = buf_.get() + fill_;
  close_span(q);
  fill_ = static_cast<std::size_t>(q - buf_.get());
  flush();
}

void ExactConverter::ascii(std::uint8_t c) {
  room(4);
  std::uint8_t* q = buf_.get() + fill_;
  if (form_ == Form::kHz) {
    close_span(q);
    if (c == '~') *q++ = '~';
  }
  *q++ = c;
  fill_ = static_cast<std::size_t>(q - buf_.get());
}

void ExactConverter::pair(std::uint8_t a, std::uint8_t b) {
  if (!gb_assigned(a, b)) {
    drop_pair(a, b);
    return;
  }
  room(4);
  std::uint8_t* q = buf_.get() + fill_;
  const std::uint8_t two[2] = {a, b};
  switch (form_) {
    case Form::kHz:
      put_pairs<Form::kHz>(two, 1, q);
      break;
    case Form::kUtf8:
      put_pairs<Form::kUtf8>(two, 1, q);
      break;
    case Form::kGb:
    case Form::kGb18030:
      put_pairs<Form::kGb>(two, 1, q);
      break;
  }
  fill_ = static_cast<std::size_t>(q - buf_.get());
}

// What is no character is written as its marker with error_out, else dropped and counted.
void ExactConverter::drop_byte(std::uint8_t b) {
  if (markers_) {
    marker(byte_marker(b));
  } else {
    out_.losses.drop(Loss::kInvalid);
  }
}

void ExactConverter::drop_pair(std::uint8_t a, std::uint8_t b) {
  if (markers_) {
    marker(pair_marker(a, b));
  } else {
    out_.losses.drop(Loss::kInvalid);
  }
}

void ExactConverter::marker(const std::string& text) {
  out_.losses.mark();
  for (char c : text) ascii(static_cast<std::uint8_t>(c));
}

void ExactConverter::flush() {
  if (out_.mode.writer == WriterKind::kUue) {
    out_.uue.out_uue_block(buf_.get(), fill_);
  } else {
    out_.out_file.write(buf_.get(), fill_);
  }
  fill_ = 0;
}

bool ExactConverter::one_unit() {
  const int c = src_.get_one();
  if (c < 0) return false;
  if (c == 0x80) {
    // A character the input form could not give as GB2312, or a byte that is none.
    const std::uint32_t code = src_.last_wide();
    if (code == 0 || (code & Ring::kInvalidByte) != 0) {
      drop_byte(static_cast<std::uint8_t>(code == 0 ? 0x80 : code));
    } else if (keeps(form_)) {
      room(4);
      std::uint8_t* q = buf_.get() + fill_;
      q += form_ == Form::kUtf8 ? put_code<Form::kUtf8>(code, q) : put_code<Form::kGb18030>(code, q);
      fill_ = static_cast<std::size_t>(q - buf_.get());
    } else {
      marker(code_marker(code));
    }
    return true;
  }
  if (c > 0x80) {
    const int d = src_.get_one();
    // 0x80 with a code beside it stands for a character of its own.
    if (d > 0x80 || (d == 0x80 && src_.last_wide() == 0)) {
      pair(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d));
      return true;
    }
    if (d >= 0) src_.seek_back(1);  // the byte after a lone lead is read as itself
    drop_byte(static_cast<std::uint8_t>(c));
    return true;
  }
  if (c == 0x00) {
    drop_byte(0x00);
  } else {
    ascii(static_cast<std::uint8_t>(c));
  }
  return true;
}

}  // namespace yot
