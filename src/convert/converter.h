// The text conversion: the HZ loop `map_hz`, the GB loop `map_gb` and the
// recognisers they share (letter and digit runs, spaces, punctuation and
// numbered forms, e-mail addresses and dotted numbers). The converter reads
// through the character source and writes through the writers; it owns the
// conversion context.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "common/modes.h"
#include "common/settings.h"
#include "output/writers.h"
#include "source/char_source.h"

namespace yot {

// The two bytes of a GB character.
struct GbPair {
  std::uint8_t a = 0, b = 0;
};

class Converter {
 public:
  Converter(CharSource& source, Writers& writers, const Settings& settings)
      : src_(source),
        mode_(writers.mode),
        hz_(writers.hz),
        route_(writers.route),
        losses_(writers.losses),
        settings_(settings) {}

  // ---- the loops ----
  void map_hz();
  void map_gb();
  static void fan(int& a, int& b);

  // ---- letter and digit runs ----
  void ascii_2string();
  void ascii_2gb();
  void gb_2hz();
  void gb_2ascii();
  int what_next();
  int what_next_read();
  static constexpr int kUndecided = 2;
  static int next_in(const std::uint8_t* p, std::size_t n);
  void case_it(std::uint8_t* c, std::size_t len);
  void case_into(std::uint8_t* dst, std::uint8_t first, const std::uint8_t* rest, std::size_t w,
                 bool alnum = false);
  // A sentence ends at '.', '?' or '!' (in the low seven bits).
  void cap_it(int a) {
    const int low = a & 0x7F;
    if (low == '.' || low == '?' || low == '!') cap = 0;
  }

  // ---- spaces, punctuation and numbered forms ----
  void treat_space(std::size_t space);
  void ascii_punch();
  void quota_num();
  void point_num();

  // ---- address spans ----
  std::uint8_t ip_number(std::uint8_t c);
  std::size_t ip_core(std::uint8_t* ip);
  std::uint8_t email(std::uint8_t c);
  std::size_t email_core(std::uint8_t* ip);
  std::uint8_t web_address(std::uint8_t c);
  // The letter `first` and the n bytes buffered at p begin a web address, or
  // may (the rules then read on). Most words start with no letter that one does.
  static bool web_ahead(std::uint8_t first, const std::uint8_t* p, std::size_t n) {
    const int f = first | 0x20;
    return (f == 'h' || f == 'f' || f == 'w') && web_start_ahead(first, p, n);
  }
  static bool web_start_ahead(std::uint8_t first, const std::uint8_t* p, std::size_t n);

  // The conversion context, with its start-up values.
  int cur_c = 0;
  int next_c = 0;
  int third_c = 0;
  int four_c = 0;
  std::uint8_t last = LAST_SPACE;
  std::uint8_t cap = 0;
  std::uint8_t new_line = 1;
  std::uint8_t quota = 0;

 private:
  int get_one() { return src_.get_one(); }
  void seek_back(std::size_t c) { src_.seek_back(c); }

  // The HZ loop's pieces.
  void hz_char();
  void hz_gb_pair();
  void hz_row_fixup();
  bool hz_ascii_form();
  static std::string_view ascii_form(int a, int b);
  void hz_ascii();
  void hz_words();
  void hz_line_end();
  bool hanzi_run();
  // The HZ loop's fast lane over the buffered bytes (p: the next byte, and
  // at least one after it; n: how many). The lane keeps its context in
  // locals (Context, Lane) and hands it back where it stops; an event step
  // is false when it leaves the event to the rules.
  struct Context {
    std::uint8_t last, cap, new_line;
    int cur, next;
    void took(int c) {
      cur = c;
      new_line = 0;
    }
    void took_pair(std::uint8_t a, std::uint8_t b) {
      last = LAST_GB;
      cur = a;
      next = b;
      new_line = 0;
    }
  };
  // What ended a lane's steps: a turn to the other state, or the end of the lane.
  enum class Turn : std::uint8_t { kStop, kLineEnd, kOpen, kOpenWithPair, kBreak, kBreakLine, kAsciiWord };
  // A pair of rows 1 to 7 outside a span as the lane takes it.
  struct RowPair {
    bool taken = false, gb = false, stops = false;
    GbPair pair;
    std::array<std::uint8_t, 4> text{};  // its ASCII form, when not gb
    std::size_t len = 0;
  };
  struct Lane {
    const std::uint8_t* s;    // the next byte
    const std::uint8_t* end;  // the end of the buffered bytes
    std::uint8_t* line;       // where the lane began writing on the writer's line
    std::uint8_t* q;          // where the next output byte goes
    std::uint8_t* q_end;      // how far the line takes what the lane writes
    Context cx;
    std::size_t word = 0;  // a word that turns to ASCII: its length, and `last` for it
    std::uint8_t word_last = 0;
    RowPair row{};  // a row pair that opens a span
    // Where a run of steps left the lane, and what ended it.
    Turn left_at(const std::uint8_t* at, std::uint8_t* out, const Context& context, Turn turn) {
      s = at;
      q = out;
      cx = context;
      return turn;
    }
  };
  void scan_hz();
  std::size_t scan_lane(const std::uint8_t* p, std::size_t n);
  void lane_line(Lane& ln, bool open);
  void lane_line_end(Lane& ln, bool open);
  void lane_ascii_word(Lane& ln);
  void lane_open_pair(Lane& ln);
  static RowPair row_pair(const std::uint8_t* s, const std::uint8_t* end, bool line_start);
  static std::size_t lane_word(const std::uint8_t* p, std::size_t n, bool dash, std::uint8_t& last);
  void cased_copy(const std::uint8_t* p, std::size_t w, std::uint8_t* q, std::uint8_t& cap) const;
  struct Blanks {
    std::size_t taken = 0, written = 0;  // input bytes, output bytes
  };
  Blanks blank_run(const std::uint8_t* s, const std::uint8_t* end, std::size_t first, std::size_t width,
                   bool span, std::uint8_t* q, const std::uint8_t* q_end) const;
  Blanks lane_blanks(const std::uint8_t* s, const std::uint8_t* end, std::uint8_t* q,
                     const std::uint8_t* q_end, bool span, Context& cx) const;
  Turn span_steps(Lane& ln);
  bool span_mark(std::uint8_t c, std::uint8_t d, GbPair& m, Context& cx);
  Turn text_steps(Lane& ln);
  bool scan_event(const std::uint8_t* p, std::size_t n);
  bool open_span(const std::uint8_t* p);
  bool scan_word(const std::uint8_t* p);
  bool scan_gb_word(const std::uint8_t* p, std::size_t n);
  // The GB loop's pieces.
  void gb_pair();
  void gb_ascii();
  // Byte classes of both loops. Every byte 81-FF leads a pair (GB2312 or
  // not, so that the text stays aligned); 80 is refused alone.
  static constexpr bool refused_lead(int c) { return c == 0x80; }
  static constexpr bool is_lead(int c) { return c > 0x80; }
  // Control codes other than tab, LF and CR are refused.
  static constexpr bool refused_control(int c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; }
  // A refused byte (a marker with error_out); the LF that a CR takes with it;
  // the second byte of a pair.
  void refuse(int c);
  void take_lf();
  bool take_pair();

  // Run collection and output. `di` and `le`: a digit, a letter was taken directly.
  struct RunFlags {
    bool di = false;
    bool le = false;
  };
  bool hz_output() const;
  void take_first(RunFlags& flags);
  const std::uint8_t* plain_word_rest(std::size_t& w);
  static std::size_t plain_word_at(const std::uint8_t* p, std::size_t n);
  static std::size_t joined_word(const std::uint8_t* p, std::size_t n, bool dash, std::uint8_t& last);
  bool plain_word();
  bool plain_hz_word();
  bool plain_hz_word16();
  static std::uint8_t cased_first(std::uint8_t first, std::size_t w, std::uint8_t& cap);
  void take_direct(int c, RunFlags& flags) {
    run_.push_back(static_cast<std::uint8_t>(c));
    if (c >= 'A') {  // a letter: the callers pass only letters and digits
      last = LAST_LETTER;
      flags.le = true;
    } else {
      last = LAST_DIGIT;
      flags.di = true;
    }
  }
  bool offer_address();
  bool take_ascii(bool dash, RunFlags& flags);
  bool take_full_width(bool ascii);
  void case_run();
  void write_run(const RunFlags& flags);
  void end_gb_run();

  // Address output, and the refusals that need no reading.
  bool email_cannot_match();
  bool ip_cannot_match();
  static bool email_refused(const std::uint8_t* p, std::size_t n);
  static bool ip_refused(const std::uint8_t* p, std::size_t n);
  void write_span(const std::uint8_t* ip, std::size_t len);

  // Punctuation pieces.
  bool converting() const;
  void doubled_or_single();
  void full_stops();
  void single_full_stop();
  void write_space_run(std::size_t width);

  // The run being collected (runs never nest, so one buffer serves them all).
  std::vector<std::uint8_t> run_;

  CharSource& src_;
  const OutputMode& mode_;
  HzWriter& hz_;
  Routing& route_;
  LossPolicy& losses_;
  const Settings& settings_;
};

}  // namespace yot
