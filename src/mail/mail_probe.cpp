// looks_like_mail: the opening of a mail or an mbox, by the rules of RFC 5322
// and of the mbox "From " line alone (no GMime needed to tell).
#include <algorithm>
#include <string_view>
#include <vector>

#include "mail/mail_reader.h"

namespace yot {

namespace {

struct Line {
  std::string_view text;  // without its LF or CR LF
  std::size_t next;       // where the next line starts
  bool ended;             // a line feed closes it
};

Line line_at(std::string_view data, std::size_t at) {
  const std::size_t lf = data.find('\n', at);
  if (lf == std::string_view::npos) return {data.substr(at), data.size(), false};
  std::size_t end = lf;
  if (end > at && data[end - 1] == '\r') --end;
  return {data.substr(at, end - at), lf + 1, true};
}

bool same_letters(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

template <std::size_t N>
bool one_of(std::string_view word, const std::string_view (&names)[N]) {
  return std::find(names, names + N, word) != names + N;
}

constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool digit(char c) { return c >= '0' && c <= '9'; }

bool digits(std::string_view s, std::size_t least, std::size_t most) {
  return s.size() >= least && s.size() <= most && std::all_of(s.begin(), s.end(), digit);
}

// hh:mm or hh:mm:ss
bool clock_time(std::string_view s) {
  if (s.size() != 5 && s.size() != 8) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i % 3 == 2 ? s[i] != ':' : !digit(s[i])) return false;
  }
  return true;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = s.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(s.find_first_of(" \t", start), s.size());
    out.push_back(s.substr(start, end - start));
    i = end;
  }
  return out;
}

// "From " sender, then the date as asctime writes it ("Sat Jan  3 07:00:00 2027"),
// a zone allowed before or after the year.
bool mbox_from_line(const Line& line) {
  if (!line.ended || !line.text.starts_with("From ")) return false;
  const auto w = words(line.text.substr(5));
  if (w.size() < 6 || w.size() > 7) return false;
  if (!one_of(w[1], kDays) || !one_of(w[2], kMonths) || !digits(w[3], 1, 2) || !clock_time(w[4]))
    return false;
  return std::any_of(w.begin() + 5, w.end(), [](std::string_view y) { return digits(y, 4, 4); });
}

// The name of a header field line ("" when it is none): printable ASCII but
// the colon, right before the colon.
std::string_view field_name(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] > 0x20 && line[i] < 0x7F && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':' ? line.substr(0, i) : std::string_view{};
}

// Header fields from the first byte up to an empty line within the data.
bool header_block(std::string_view data) {
  bool from = false;
  bool another = false;
  for (std::size_t at = 0;;) {
    const Line line = line_at(data, at);
    if (!line.ended) return false;
    if (line.text.empty()) return at > 0 && from && another;
    const bool folded = line.text[0] == ' ' || line.text[0] == '\t';
    if (folded && at == 0) return false;
    if (!folded) {
      const std::string_view name = field_name(line.text);
      if (name.empty()) return false;
      from = from || same_letters(name, "From");
      another = another || same_letters(name, "Date") || same_letters(name, "Message-ID") ||
                same_letters(name, "MIME-Version");
    }
    at = line.next;
  }
}

}  // namespace

bool looks_like_mail(const std::uint8_t* data, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(data), n);
  return mbox_from_line(line_at(text, 0)) || header_block(text);
}

}  // namespace yot
