// The uuencoded tests of classification, one line at a time, each with its
// verdict. Lines come as the text-mode stream reads them: at most 99
// characters, every CR dropped, but for the CR of a CR LF line, which stands
// for its line feed.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "charset/utf8.h"
#include "classify/utf8_validator.h"
#include "classify/chinese_test.h"
#include "classify/evidence.h"
#include "formats/uue_format.h"

namespace yot {

// Full data lines of uuencoders' characters, three in a row: two of one
// count (45, or the count of our own lines) and one more data line.
class FullRun {
 public:
  explicit FullRun(std::uint8_t uue_size) : uue_size_(uue_size) {}
  bool found() const { return found_; }
  void line(const std::uint8_t* p, std::size_t len, bool valid) {
    if (found_) return;
    if (!valid || !uu_chars(p, len)) {
      held_ = 0;
      return;
    }
    const std::uint8_t c = DEC(p[0]);
    if (held_ == 2) {
      found_ = true;
      return;
    }
    const bool full = c != 0 && (c == 45 || c == uue_size_);
    held_ = !full ? 0 : held_ == 1 && c == count_ ? 2 : 1;
    count_ = c;
  }

 private:
  std::uint8_t uue_size_;
  std::uint8_t count_ = 0;
  int held_ = 0;
  bool found_ = false;
};

// uue_state, one line at a time: a begin line that data follow. The data are
// two data lines; a zero-count line and then a data line or "end" (empty
// data); or one data line of uuencoders' characters and then the end of the
// file, an empty line, "end" or the last line of a file cut short. A begin line that made a test fail is
// examined again as a begin line. A begin line followed by a data line and
// then damaged data (full data lines further on) is uuencoded data too,
// whose data end improperly.
class BeginTest {
 public:
  explicit BeginTest(std::uint8_t uue_size) : damaged_(uue_size) {}
  bool found() const { return found_ || (begin_data_ && damaged_.found()); }
  // The data found are a base64 block.
  bool base64() const { return base64_; }

  [[gnu::always_inline]] void line(const std::uint8_t* p, std::size_t len) {
    const bool valid = uue_valid(p, len);
    if (begin_data_) damaged_.line(p, len, valid);
    if (step_ == Step::kStart && !valid && p[0] != 'b') return;  // no test starts with this line
    test(p, len, valid);
  }
  // The end of the file.
  void end() {
    if (step_ == Step::kBeginData2 && one_line_) found_ = true;
    step_ = Step::kStart;
  }

 private:
  enum class Step { kStart, kBeginData, kBeginData2, kBeginEnd, kBase64Data };

  [[gnu::noinline]] void test(const std::uint8_t* p, std::size_t len, bool valid) {
    const Step before = step_;
    step(p, len, valid);
    if (before != Step::kStart && step_ == Step::kStart && !found_) {
      if (is_begin(p, len)) step_ = Step::kBeginData;
      if (is_begin_base64(p, len)) step_ = Step::kBase64Data;
    }
  }

  void step(const std::uint8_t* p, std::size_t len, bool valid) {
    switch (step_) {
      case Step::kBase64Data:
        // A begin-base64 line and a line of base64: decoded, whatever it holds.
        if (base64_line(p, len)) found_ = base64_ = true;
        step_ = Step::kStart;
        return;
      case Step::kStart:
        if (is_begin(p, len)) {
          step_ = Step::kBeginData;
        } else if (is_begin_base64(p, len)) {
          step_ = Step::kBase64Data;
        }
        return;
      case Step::kBeginData:
        if (!valid) {
          step_ = Step::kStart;
          return;
        }
        begin_data_ = true;
        // A zero-count line may close empty data at once, with the line "end" after it.
        step_ = DEC(p[0]) == 0 ? Step::kBeginEnd : Step::kBeginData2;
        one_line_ = uu_chars(p, len);
        return;
      case Step::kBeginData2:
        found_ = valid || (one_line_ && (is_empty_line(p, len) || is_end_line(p, len) || cut(p, len)));
        step_ = Step::kStart;
        return;
      case Step::kBeginEnd:
        found_ = valid || is_end_line(p, len) || cut(p, len);
        step_ = Step::kStart;
        return;
    }
  }

  // The last line of a file cut short: it has no line end (a piece of a
  // longer line has 99 characters), and uuencoders' characters only, or the
  // start of "end".
  static bool cut(const std::uint8_t* p, std::size_t len) {
    return len < 99 && p[len - 1] != 0x0A && p[len - 1] != 0x0D &&
           (uu_chars(p, len) || (len < 3 && std::memcmp(p, "end", len) == 0));
  }

  Step step_ = Step::kStart;
  bool found_ = false, base64_ = false;
  bool one_line_ = false;    // the data line after the begin line holds uuencoders' characters only
  bool begin_data_ = false;  // a begin line followed by a data line was seen
  FullRun damaged_;
};

// A later section: a file whose body is uuencoded data lines. The run of data
// lines starts the file, after nothing but the opening of a section (empty
// lines, one block of header lines, our own section heading); it ends at the
// end of the file, at "end", at a section heading or at the signature of a
// posted part, or holds at least 16 data lines; every line of it holds
// uuencoders' characters only. Without our heading above it, it holds three
// data lines (a zero-count line among them), and every data line but the
// last has the count of the first, 45 (the full line of GNU uuencode,
// uuenview and binascii) or the count of our own lines. With
// `continues`, the count of the full lines of the data that this file would
// go on with, a shorter run does: one whose lines but the last have that
// count, or "end" alone, as the last piece of a cut file may hold.
class LaterSection {
 public:
  LaterSection(std::uint8_t uue_size, unsigned continues) : uue_size_(uue_size), continues_(continues) {}
  bool wants_lines() const { return step_ != Step::kDone; }
  bool found() const { return found_; }

  // `whole` is the whole line when it is longer than `p` (a heading).
  void tell(Evidence& e) const {
    e.section_lines = lines_;
    e.section_first_count = first_;
    e.section_heading = opening_.heading_seen();
    e.section_name = opening_.heading_name();
  }

  void line(const std::uint8_t* p, std::size_t len, const std::string* whole) {
    if (step_ == Step::kOpening) {
      switch (opening_.line(p, len, whole)) {
        case SectionOpening::kPass:
        case SectionOpening::kHeading:
          return;
        case SectionOpening::kData:
          step_ = Step::kRun;
          break;
        case SectionOpening::kOther:
          // The last piece of a cut file may hold nothing but its "end".
          if (continues_ != 0 && is_end_line(p, len)) {
            step_ = Step::kDone;
            found_ = true;
            return;
          }
          decide(false);
          return;
      }
    }
    if (step_ != Step::kRun) return;
    switch (data_.line(p, len)) {
      case DataLines::kData:
        data(p, len);
        return;
      case DataLines::kWait:
        if (!is_empty_line(p, len)) {  // the zero-count line
          zero_ = true;
          chars_ &= uu_chars(p, len);
        }
        return;
      case DataLines::kEnd: {
        const std::string text = whole ? *whole : std::string(reinterpret_cast<const char*>(p), len);
        const auto heading = parse_heading(text);
        decide(data_.end_line() || (heading && heading->end == ':') || is_signature(p, len) || lines_ >= 16);
        return;
      }
    }
  }
  // The end of the file ends the run.
  void end() {
    if (step_ != Step::kDone) decide(step_ == Step::kRun);
  }

 private:
  enum class Step { kOpening, kRun, kDone };

  void data(const std::uint8_t* p, std::size_t len) {
    const std::uint8_t c = DEC(p[0]);
    chars_ &= uu_chars(p, len);
    if (lines_ == 0) first_ = c;
    if (lines_ > 0 && last_ != first_) counts_ = false;  // a short line ended the run, and data went on
    last_ = c;
    ++lines_;
  }

  void decide(bool ends_well) {
    step_ = Step::kDone;
    if (!ends_well || !chars_) return;
    const bool three = lines_ >= 3 || (lines_ == 2 && zero_);
    const bool full = first_ == 45 || first_ == uue_size_;
    const bool ours = opening_.heading_seen() && lines_ >= 1;
    const bool goes_on = continues_ != 0 && counts_ && (lines_ > 0 || zero_) && last_ <= continues_ &&
                         (lines_ < 2 || first_ == continues_);
    found_ = (three && full && counts_) || ours || goes_on;
  }

  std::uint8_t uue_size_;
  unsigned continues_;
  Step step_ = Step::kOpening;
  SectionOpening opening_;
  DataLines data_;
  unsigned lines_ = 0;  // data lines of the run (count above 0)
  std::uint8_t first_ = 0, last_ = 0;
  bool counts_ = true;  // every data line but the last has the first one's count
  bool chars_ = true;
  bool zero_ = false;  // a zero-count line closed the run
  bool found_ = false;
};

// check_uubin, one line at a time: the data of the first begin line that a
// data line follows, as the decoder reads them (up to where they end), are
// decoded and examined for the two classes of control bytes and for a NUL.
class CheckUubin {
 public:
  // Once the data are known to be binary, nothing later changes the answer.
  bool wants_lines() const { return step_ != Step::kDone && !binary(); }
  bool binary() const { return nul_ || (low_ && middle_); }
  // The data found hold no byte at all (there is nothing to convert as text).
  bool empty() const { return step_ == Step::kDone && !found_bytes_; }

  [[gnu::always_inline]] void line(const std::uint8_t* p, std::size_t len) {
    switch (step_) {
      case Step::kSearch:
        if (search_.line(p, len) == BeginSearch::kData) {
          step_ = Step::kData;
          if (data_.line(p, len) == DataLines::kData) examine(p, len);
        }
        return;
      case Step::kData:
        switch (data_.line(p, len)) {
          case DataLines::kData:
            examine(p, len);
            return;
          case DataLines::kWait:
            return;
          case DataLines::kEnd:
            step_ = Step::kDone;
            return;
        }
        return;
      case Step::kDone:
        return;
    }
  }
  void end() {
    if (step_ != Step::kDone || !ended_) {
      ended_ = true;
      utf8_text_ = utf8_.is_utf8();
      chinese_.end();
    }
    step_ = Step::kDone;
  }
  // The data read as text, after end(): valid UTF-8, or what the GBK and Big5 test finds.
  bool utf8_text() const { return utf8_text_; }
  const ChineseTest& chinese() const { return chinese_; }
  // The decoded bytes, as the binary test sees them.
  void tell(Evidence& e) const {
    e.nul = nul_;
    e.low = low_;
    e.middle = middle_;
  }

 private:
  // A data line of count 1 to 72 (the rule says it holds its groups).
  void examine(const std::uint8_t* p, std::size_t len) {
    found_bytes_ = true;
    const std::uint8_t n = DEC(p[0]);
    // A short last group may take the line end and one character more: they
    // give none of the bytes that the count takes.
    std::array<std::uint8_t, 104> line{};
    for (std::size_t i = 0; i < len; ++i) line[i] = p[i];
    std::uint8_t decoded[75];
    for (int g = 0; g < (n + 2) / 3; ++g) decode_group(line.data() + 1 + 4 * g, decoded + 3 * g);
    for (int i = 0; i < n; ++i) {
      nul_ |= decoded[i] == 0x00;
      low_ |= decoded[i] <= 0x06;
      middle_ |= decoded[i] >= 0x0E && decoded[i] <= 0x1F;
    }
    // The encoding of the text the data hold, as a file's text is told.
    utf8_.add(decoded, n);
    chinese_.add(decoded, n);
  }

  enum class Step { kSearch, kData, kDone };
  Step step_ = Step::kSearch;
  BeginSearch search_;
  DataLines data_;
  bool nul_ = false, low_ = false, middle_ = false;
  bool found_bytes_ = false;
  Utf8Validator utf8_;
  ChineseTest chinese_;
  bool ended_ = false, utf8_text_ = false;
};

}  // namespace yot
