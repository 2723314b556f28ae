// What the tests of classification saw, kept beside their verdict for a
// report of why a file was classified as it was (--detect). Counters only:
// gathering them costs the tests nothing worth measuring, and no verdict
// reads them.
#pragma once
#include <cstdint>
#include <string>

namespace yot {

// What the GBK, GB18030 and Big5 test counted.
struct ChineseEvidence {
  std::uint64_t sequences = 0;    // read as GB18030, valid or not
  std::uint64_t close_pairs = 0;  // pairs read closely: the ones the Big5 reading is weighed on
  std::uint64_t beyond = 0;       // beyond GB2312: GBK pairs and four-byte codes
  std::uint64_t four = 0;         // four-byte codes of GB18030
  std::uint64_t gb_invalid = 0, big5_invalid = 0;
  std::uint64_t gb_common = 0, big5_common = 0;  // GB2312 level 1, Big5 level 1, among the close pairs
  std::uint64_t ascii_second = 0;                // pairs whose second byte is below 80
};

// The counts behind a kind, for a report of why the file was classified as
// it was: what each test saw by the time the kind was known. No verdict
// reads them.
struct Evidence {
  // The bytes: a NUL, bytes 00-06, bytes 0E-1F (of the file, or of the decoded data of uuencoded text).
  bool nul = false, low = false, middle = false;
  bool seven_bit = true;  // no byte 80 or above in the file
  // The GBK, GB18030 and Big5 test, when it read the text (the file's, or the decoded data's).
  bool chinese_read = false;
  ChineseEvidence chinese;
  // The HZ scan's counts of "~{", "~}" and "~" before a line end (modulo 256,
  // as it counts them), and the pairs of the well-formed span of short HZ (0: none found).
  bool hz_scan = false;  // the scan found HZ (else short HZ's span alone may make it HZ)
  unsigned hz_opens = 0, hz_closes = 0, hz_line_ends = 0;
  unsigned hz_span_pairs = 0;
  // A later section: its data lines, the count of its first line, our
  // heading above it and the name that heading gives.
  unsigned section_lines = 0;
  unsigned section_first_count = 0;
  bool section_heading = false;
  std::string section_name;
};

}  // namespace yot
