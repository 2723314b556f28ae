// HZ as RFC 1843 writes it, with no context rules and no wrapping: GB2312
// characters between "~{" and "~}", a span closed before every ASCII
// character and at the end, "~" written "~~". What Python's hz codec writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace yot {

// GB2312 text given piece by piece, a pair that straddles two pieces
// included. Every byte 81-FF leads a pair: one that GB2312 does not assign is
// dropped whole, a lead before a byte below 80 alone; 0x80 alone. Each one
// dropped is counted.
class GbPieces {
 public:
  // The bytes and pairs dropped so far.
  unsigned long dropped() const { return dropped_; }

 protected:
  // Hands each run of ASCII of p[0..n) to run(p, k) and each pair that may be
  // a character to pair(a, b); a lead at the end waits for the next piece.
  template <class Run, class Pair>
  void walk(const std::uint8_t* p, std::size_t n, Run&& run, Pair&& pair) {
    std::size_t i = 0;
    if (lead_ >= 0 && n > 0) {
      const auto a = static_cast<std::uint8_t>(lead_);
      lead_ = -1;
      if (p[0] >= 0x80) {
        pair(a, p[0]);
        i = 1;
      } else {
        ++dropped_;
      }
    }
    while (i < n) {
      const std::uint8_t c = p[i];
      if (c < 0x80) {
        std::size_t j = i;
        while (j < n && p[j] < 0x80) ++j;
        run(p + i, j - i);
        i = j;
      } else if (c == 0x80) {
        ++i;
        ++dropped_;
      } else if (i + 1 == n) {
        lead_ = c;  // the second byte comes with the next piece
        return;
      } else if (p[i + 1] < 0x80) {
        ++i;  // the lead alone is dropped; the byte is read as itself
        ++dropped_;
      } else {
        pair(c, p[i + 1]);
        i += 2;
      }
    }
  }
  // A lead still waiting is dropped: the text ended after it.
  void drop_waiting_lead() {
    if (lead_ >= 0) ++dropped_;
    lead_ = -1;
  }
  // A pair that GB2312 does not assign.
  void drop_pair() { ++dropped_; }

 private:
  int lead_ = -1;
  unsigned long dropped_ = 0;
};

class PlainHz : public GbPieces {
 public:
  // Appends the HZ of p[0..n) to `out`.
  void encode(const std::uint8_t* p, std::size_t n, std::string& out);
  // Closes an open span (a lead still waiting is dropped).
  void close(std::string& out);
  // Closes an open span; a lead still waiting goes on waiting.
  void close_span(std::string& out);
  // One ASCII character (a span closed first), and one pair (dropped when
  // GB2312 does not assign it).
  void ascii(std::uint8_t c, std::string& out);
  void pair(std::uint8_t a, std::uint8_t b, std::string& out);

 private:
  bool span_ = false;
};

// The same text in UTF-8: ASCII as it is, each pair that GB2312 assigns as
// the UTF-8 form of its character.
class PlainUtf8 : public GbPieces {
 public:
  void encode(const std::uint8_t* p, std::size_t n, std::string& out);
  // The end of the text (a lead still waiting is dropped).
  void close() { drop_waiting_lead(); }
};

}  // namespace yot
