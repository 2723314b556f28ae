// Address spans: dotted numbers, e-mail and web addresses pass unchanged as ASCII.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "convert/converter.h"

namespace yot {
namespace {

constexpr std::size_t kIpSize = 31;     // the starting digit and 30 more
constexpr std::size_t kEmailSize = 81;  // the starting letter and 80 more

constexpr bool joiner(int c) { return c == '.' || c == '%' || c == '@' || c == '-'; }

// The starts of a web address, in either case, and the most characters one takes.
constexpr const char* kWebStarts[] = {"http://", "https://", "ftp://", "www."};
constexpr std::size_t kWebLongest = 8;

// `s` (n characters) begins as a web address does, a letter or a digit after
// the start (`whole`); or, without `whole`, it may yet begin as one.
bool web_start(const std::uint8_t* s, std::size_t n, bool whole) {
  for (const char* start : kWebStarts) {
    std::size_t i = 0;
    while (start[i] != 0 && i < n &&
           (s[i] | (start[i] >= 'a' ? 0x20 : 0)) == static_cast<std::uint8_t>(start[i]))
      ++i;
    if (start[i] == 0 ? i == n ? !whole : is_alnum(s[i]) : i == n && !whole) return true;
  }
  return false;
}

// The characters that end a web address: a blank, a line end, a character
// beyond ASCII, a closing bracket or a quote.
constexpr bool web_end(int c) {
  return c < 0x21 || c >= 0x7F || c == ')' || c == ']' || c == '}' || c == '>' || c == '"' || c == '\'';
}

}  // namespace

// What is buffered ahead decides most refusals without reading: a span that
// can hold no '@' (or fewer than three dots) is refused by the scan as well,
// which reads and gives back the same codes. False when the scan must run.
// p: the n bytes after the address's first character.
bool Converter::email_refused(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n && i < 2 * kEmailSize; ++i) {
    const std::uint8_t c = p[i];
    if (c == '@') return false;
    if (is_alnum(c) || c == '.' || c == '%' || c == '-') continue;
    if (c != 0xA3) return true;
    if (i + 1 >= n || p[i + 1] == 0xC0) return false;
    if (p[i + 1] != 0xAE) return true;
    ++i;
  }
  return false;
}

bool Converter::ip_refused(const std::uint8_t* p, std::size_t n) {
  int dots = 0;
  for (std::size_t i = 0; i < n && i < kIpSize; ++i) {
    if (p[i] == '.') {
      ++dots;
    } else if (!is_digit(p[i])) {
      return dots < 3;
    }
  }
  return false;
}

bool Converter::email_cannot_match() {
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  return email_refused(p, n);
}

bool Converter::ip_cannot_match() {
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  return ip_refused(p, n);
}

std::uint8_t Converter::ip_number(std::uint8_t c) {
  if (ip_cannot_match()) return 0;
  std::uint8_t ip[kIpSize];
  ip[0] = c;
  const std::size_t len = ip_core(ip);
  if (len == 0) return 0;
  write_span(ip, len);
  return 1;
}

std::uint8_t Converter::email(std::uint8_t c) {
  if (email_cannot_match()) return 0;
  std::uint8_t ip[kEmailSize];
  ip[0] = c;
  const std::size_t len = email_core(ip);
  if (len == 0) return 0;
  write_span(ip, len);
  return 1;
}

bool Converter::web_start_ahead(std::uint8_t first, const std::uint8_t* p, std::size_t n) {
  std::uint8_t start[kWebLongest] = {first};
  const std::size_t k = std::min(n, kWebLongest - 1);
  std::memcpy(start + 1, p, k);
  // Whole in the buffer it must begin as one; cut short by the buffer's end it may.
  return web_start(start, k + 1, false);
}

// A web address from the letter `c` on, up to what ends it; a full stop or
// another mark at its end ends the sentence, not the address.
std::uint8_t Converter::web_address(std::uint8_t c) {
  const int f = c | 0x20;
  if (f != 'h' && f != 'f' && f != 'w') return 0;
  std::string url(1, static_cast<char>(c));
  auto read = [&](std::size_t most) {
    while (url.size() < most) {
      const int d = get_one();
      if (d == -1) return;
      if (web_end(d)) {
        seek_back(1);
        return;
      }
      url.push_back(static_cast<char>(d));
    }
  };
  read(kWebLongest + 1);  // the longest start and what follows it
  if (!web_start(reinterpret_cast<const std::uint8_t*>(url.data()), url.size(), true)) {
    seek_back(url.size() - 1);
    return 0;
  }
  read(std::string::npos);
  if (std::strchr(".,;:!?", url.back()) != nullptr) {
    url.pop_back();
    seek_back(1);
  }
  write_span(reinterpret_cast<const std::uint8_t*>(url.data()), url.size());
  return 1;
}

// An address stays whole on one line in HZ output, where it fits.
void Converter::write_span(const std::uint8_t* ip, std::size_t len) {
  if (hz_output()) {
    if (std::memchr(ip, '~', len) == nullptr) {
      hz_.out_string(ip, len);
      return;
    }
    // A literal tilde is "~~" in HZ (a web address may hold one), and the pair never breaks at a line end.
    std::string doubled;
    for (std::size_t i = 0; i < len; ++i) {
      doubled += static_cast<char>(ip[i]);
      if (ip[i] == '~') doubled += '~';
    }
    const auto* d = reinterpret_cast<const std::uint8_t*>(doubled.data());
    if (doubled.size() < settings_.line_size) {
      hz_.out_string(d, doubled.size());
      return;
    }
    for (std::size_t from = 0; from < doubled.size();) {
      const std::size_t tilde = doubled.find('~', from);
      const std::size_t to = tilde == std::string::npos ? doubled.size() : tilde;
      if (to > from) hz_.out_string(d + from, to - from);
      if (tilde == std::string::npos) break;
      hz_.out_string(d + tilde, 2);
      from = tilde + 2;
    }
  } else {
    for (std::size_t i = 0; i < len; ++i) route_.out_as(ip[i]);
  }
}

// A dotted number holds exactly three dots; the groups between them are not checked.
std::size_t Converter::ip_core(std::uint8_t* ip) {
  std::size_t length = 1;
  int dots = 0;
  for (;;) {
    const int c = get_one();
    if (c == -1) break;
    if ((c == '.' || is_digit(c)) && length < kIpSize) {
      ip[length++] = static_cast<std::uint8_t>(c);
      if (c == '.') ++dots;
      continue;
    }
    seek_back(1);
    break;
  }
  // A full stop after the number ends the sentence, not the number.
  if (ip[length - 1] == '.') {
    --length;
    --dots;
    seek_back(1);
  }
  if (dots == 3 && length <= kIpSize - 1) return length;
  seek_back(length - 1);
  return 0;
}

// An address holds one '@', at most one '%' and a dot; joiners never stand side by side.
std::size_t Converter::email_core(std::uint8_t* ip) {
  std::size_t length = 1;
  int dots = 0;
  int ats = 0;
  int percents = 0;
  std::size_t pairs = 0;  // full-width pairs: two codes each, one character held
  bool may_join = true;
  for (;;) {
    const int c = get_one();
    if (c == -1) break;
    const bool room = length < kEmailSize;
    if (joiner(c) && room && may_join) {
      ip[length++] = static_cast<std::uint8_t>(c);
      may_join = false;
      dots += c == '.';
      ats += c == '@';
      percents += c == '%';
      continue;
    }
    if (is_alnum(c) && room) {
      ip[length++] = static_cast<std::uint8_t>(c);
      may_join = true;
      continue;
    }
    if (room && c == 0xA3 && may_join) {
      const int d = get_one();
      if (d == -1) {
        seek_back(1);
        break;
      }
      if (d == 0xC0 || d == 0xAE) {
        // A full-width '@' is held as '@'; a full-width full stop keeps its code until accepted.
        ip[length++] = d == 0xC0 ? '@' : 0xAE;
        ++pairs;
        ats += d == 0xC0;
        dots += d == 0xAE;
        may_join = false;
        continue;
      }
      seek_back(2);
      break;
    }
    seek_back(1);
    break;
  }
  // Only one trailing full stop is dropped, with both codes of a full-width one.
  if (ip[length - 1] == '.') {
    --length;
    --dots;
    seek_back(1);
  } else if (ip[length - 1] == 0xAE) {
    --length;
    --dots;
    --pairs;
    seek_back(2);
  }
  if (ats == 1 && percents < 2 && dots >= 1 && length <= kEmailSize - 1) {
    for (std::size_t i = 0; i < length; ++i) ip[i] &= 0x7F;
    return length;
  }
  seek_back(length - 1 + pairs);
  return 0;
}

}  // namespace yot
