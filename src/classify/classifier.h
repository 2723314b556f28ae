// Input classification: what kind of file is this? One read of the file
// serves every test; the findings are returned, nothing else is touched.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "classify/evidence.h"
#include "common/codes.h"
#include "formats/uue_format.h"
#include "platform/file_system.h"

namespace yot {

struct Classification {
  std::uint8_t kind = IN_NONE;
  // A uuencoded file whose data hold binary bytes: it is decoded, not converted.
  bool decodes = false;
  // The data are a base64 block (decoded whatever they hold).
  bool base64 = false;
  // A GB18030 text without four-byte codes: the header calls it a GBK file.
  bool gbk = false;
  // The encoding of the text that uuencoded data hold (IN_GB, IN_UTF8, IN_GB18030, IN_BIG5).
  std::uint8_t text = IN_GB;
  // Why the file could not be opened (IN_NONE): errno, or 0.
  int open_error = 0;
  // Reading it failed (errno): the kind is no answer then.
  int read_error = 0;
  Evidence evidence;
};

// Which of the tests that tell GB2312 text from other Chinese text are on.
struct ChineseTests {
  bool gbk = true;
  bool big5 = true;
};

class ChineseTest;

class Classifier {
 public:
  // `utf8`: valid UTF-8 text is told from GB text; `uue_size`: the count of
  // our own full data lines, which a later section may have; `chinese`:
  // GBK, GB18030 and Big5 text are told from GB2312 text.
  explicit Classifier(FileSystem& fs = FileSystem::real(), bool utf8 = true, std::uint8_t uue_size = 57,
                      ChineseTests chinese = {})
      : fs_(fs), utf8_(utf8), uue_size_(uue_size), chinese_(chinese) {}

  // The input kind of file `c`, from one read of it: the binary test
  // (check_bin), the line tests (a begin line and its data, with the test of
  // the decoded data, check_uubin; a later section), then the HZ scan, then
  // the UTF-8 test. `continues`: the count of the full data lines of a file
  // that `c` would go on with, as the next section of a cut file (0: none).
  Classification check_file(const std::string& c, unsigned continues = 0);

  // The file name on the begin line of `in_name` (its last component only),
  // of its base64 block when `base64`.
  std::optional<std::string> get_name(const std::string& in_name, bool base64, std::string* message);

 private:
  bool read_chinese(const std::string& c, ChineseTest& chinese);

  FileSystem& fs_;
  bool utf8_;
  std::uint8_t uue_size_;
  ChineseTests chinese_;
};

// Splits a name into its directory part (with the separator) and its last
// component; both "/" and "\\" separate directories.
std::size_t name_position(const std::string& path);

}  // namespace yot
