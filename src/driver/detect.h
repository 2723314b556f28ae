// What yot makes of one input, without converting it (--detect): the kind
// its own tests give with the run's settings, the counts that decided it,
// and what a conversion in the one-name form would write or refuse. The
// same tests decide as in a conversion (the classifier, the mail and archive
// tests, the output naming of the driver); nothing is written to the file
// system.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/file_system.h"

namespace yot {

// One piece of evidence: a count, an offset, a share, a flag, a text, or a
// list of items (each a list of facts), under a key that stays the same
// from one version to the next, and in words for the text line.
struct Fact {
  enum class Type : std::uint8_t { kNumber, kShare, kFlag, kText, kList };
  std::string key;
  Type type = Type::kNumber;
  std::int64_t number = 0;
  double share = 0;
  bool flag = false;
  std::string text;
  std::vector<std::vector<Fact>> list;
  std::string words;  // "12 data lines"
};

// A file the conversion would write, with the phrase of its header after
// "Here is a " ("7-bit HZ file converted from GBK file"; "" when it has none).
struct Written {
  std::string name;
  std::string header;
};

struct Detection {
  // GB2312, GBK, GB18030, Big5, UTF-8, HZ, short HZ, uuencoded text,
  // uuencoded binary, a later section, base64, mail, yEnc, several files,
  // binary; "unreadable" when the input cannot be read.
  std::string kind;
  std::string of;  // what it is of: the encoding of uuencoded text, a begin line's name and mode, a set
  std::vector<Fact> facts;
  std::vector<Written> writes;
  // What the conversion would say instead of writing (or, for a file cut
  // short, beside it), as its messages say it, without the final period.
  std::vector<std::string> refused;
  std::string evidence;     // the facts in words
  std::string would_write;  // "writes NAME (PHRASE), ...; refused: MESSAGE"
};

// What a conversion of `name` with `settings` would find and do; with
// `out_folder`, as a batch's run whose outputs go under that folder.
Detection detect(FileSystem& fs, const std::string& name, const Settings& settings,
                 const std::optional<std::string>& out_folder = std::nullopt);

// "NAME: KIND; EVIDENCE; WRITES" and a line feed; names and texts shown as
// messages show them.
std::string detection_line(const std::string& name, const Detection& d);
// One JSON object on one line, and a line feed: input, kind, of, evidence
// (an object), writes (a list of names), headers (name to phrase), refused.
// Names and texts are written as a batch's report writes names (json_name:
// bytes that are no UTF-8 as \xHH, a backslash doubled); the refusals as
// the messages say them, any byte that is no UTF-8 as \xHH.
std::string detection_json(const std::string& name, const Detection& d);

}  // namespace yot
