// What an archive run keeps: the files an input holds, the folder they go
// to, the names taken so far and the files written.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classify/archive_scan.h"
#include "mail/mail_reader.h"
#include "platform/file_system.h"

namespace yot {

// One file that an archive holds.
struct ArchiveUnit {
  std::vector<MadePiece> pieces;  // the input of its run
  std::string set_name;           // the parts' name, for a set
  unsigned total = 0, missing = 0;
  std::uint8_t kind = 0;  // the input kind of its run, when known (else classified)
  std::vector<YencAt> yenc;                  // its yEnc parts in their order, for a yEnc file
  std::map<unsigned, YencAt> yenc_parts;     // the parts found of a split one, by number
};

struct ArchiveRun {
  std::vector<ArchiveUnit> units;
  std::string dir;          // the folder of the outputs, when one was typed
  bool typed_file = false;  // the one output's name was typed
  std::set<std::string> claimed;
  std::vector<std::string> written;
  std::string renamed;  // what the last name claimed stands for, when another file had it
};

// The first bytes of an input, where a mail's headers or a yEnc line stand.
inline constexpr std::size_t kHeadBytes = 64 * 1024;
std::string first_bytes(FileSystem& fs, const std::string& name, std::size_t most);

// What the archive test makes of an input of kind `in_state` whose first
// bytes are `head`: whether it is read as an archive, and its files. With
// `parts`, `part_names` are the parts given (the first is `in_name`).
struct ArchiveLook {
  bool route = false;
  std::vector<ArchiveUnit> units;
  ArchiveScan scan;                 // what the last scan found
  std::vector<std::string> inputs;  // what it scanned: the input, or the parts
  int error = 0;                    // errno of a failed read, of the input `failed`
  std::string failed;
};
ArchiveLook look_for_archive(FileSystem& fs, const std::string& in_name, const std::vector<std::string>& part_names,
                             bool parts, std::uint8_t in_state, const std::string& head);

// What the mail test makes of an input of kind `in_state` (`forced`: set so
// by the settings): whether it is read as a mail (one with MIME content),
// and the files it gives (all of them counted only with `whole`).
struct MailLook {
  bool route = false;
  bool encoded = false;     // a message holds MIME content
  std::size_t files = 0;    // the attachments and the text
  std::size_t messages = 0;
  bool mbox = false;
  std::string unavailable;  // why the mail module could not be loaded: the input is text
  int error = 0;            // errno of a failed read
};
MailLook look_at_mail(FileSystem& fs, const std::string& in_name, std::uint8_t in_state, bool forced, bool whole,
                      const std::string& head);

// The file name of a part of a mail: its own name made safe as a begin line's
// is, else STEM.partN and the extension of its type; a text part stays text.
std::string mail_part_name(const MailPart& part, const std::string& stem);
bool is_text_part(const MailPart& part);
// The file a yEnc file goes to: the name on its =ybegin line made safe, else STEM.dec.
std::string yenc_file_name(const std::string& in_name, const std::string& set_name);
// The last component of a name without its extension (a leading "." starts none).
std::string name_stem(const std::string& name);
// `name`, or the first of "pic.1.jpg", "pic.2.jpg", ... that `claimed` does not
// hold yet; it is claimed.
std::string claim_in(std::set<std::string>& claimed, const std::string& name);

// Every file that a scan found, as units: blocks, sets of parts, yEnc files.
void add_units(const ArchiveScan& scan, FileSystem& fs, std::vector<ArchiveUnit>& units);
// A yEnc file split into parts of which the scan found some only.
bool yenc_parts_missing(const ArchiveScan& scan);
// The yEnc files that a scan found, as units.
void add_yenc(const ArchiveScan& scan, std::vector<ArchiveUnit>& units);

}  // namespace yot
