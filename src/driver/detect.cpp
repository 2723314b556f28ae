/*
 * Works out what an input is, the evidence for that, and which files a conversion would make,
 * without making them. detect settles the kind and then takes one of three routes, for a mail, an
 * archive or a single file. Each route adds facts, names to write and refusals to the one
 * Detection that a Look refers to. Files inside an archive or a mail's text go through the same
 * naming functions as a single input, with a reader in memory where their bytes have to be joined.
 * Once a route is done, put_words turns the collected items into phrases for detection_line, while
 * detection_json prints the items themselves.
 */
#include "driver/detect.h"

#include <cstdio>
#include <memory>
#include <set>

#include "charset/utf8.h"
#include "classify/utf8_validator.h"
#include "classify/archive_scan.h"
#include "classify/chinese_test.h"
#include "classify/classifier.h"
#include "common/failure.h"
#include "common/modes.h"
#include "driver/archive.h"
#include "driver/batch.h"
#include "driver/program.h"
#include "driver/run.h"
#include "formats/uue_format.h"
#include "formats/yenc_format.h"
#include "mail/mail_reader.h"
#include "output/uue_writer.h"
#include "platform/os_error.h"

namespace yot {
namespace {

// ---- facts ------------------------------------------------------------------

Fact number(std::string key, std::int64_t n, std::string words) {
  // The type is not set, so a number relies on Fact's default type.
  Fact f;
  f.key = std::move(key);
  f.number = n;
  f.words = std::move(words);
  return f;
}

// "1 data line", "2 data lines": `what` is the plural, its singular without the last "s".
Fact count(std::string key, std::uint64_t n, const std::string& what) {
  // A phrase that does not end in "s", such as "beyond GB2312", reads the same for one and for
  // many.
  const std::string one = what.size() > 1 && what.back() == 's' ? what.substr(0, what.size() - 1) : what;
  return number(std::move(key), static_cast<std::int64_t>(n), std::to_string(n) + " " + (n == 1 ? one : what));
}

Fact offset(std::string key, std::int64_t at, const std::string& what) {
  // The callers test for a negative offset first and then add no fact.
  return number(std::move(key), at, what + " at byte " + std::to_string(at));
}

std::string two_places(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  return text;
}

Fact share(std::string key, std::uint64_t part, std::uint64_t whole, const std::string& what) {
  Fact f;
  f.key = std::move(key);
  f.type = Fact::Type::kShare;
  // An empty whole gives a share of 0 instead of a division by zero. The words have two places and
  // the JSON four: 2 of 3 is "0.67" in the one and 0.6667 in the other.
  f.share = whole == 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole);
  f.words = what + " " + two_places(f.share);
  return f;
}

// `on` reaches only the JSON. The words are shown whatever its value, so a false flag needs words
// that say so, such as "the GBK test off".
Fact flag(std::string key, bool on, std::string words) {
  Fact f;
  f.key = std::move(key);
  f.type = Fact::Type::kFlag;
  f.flag = on;
  f.words = std::move(words);
  return f;
}

// With empty words the fact stays out of the evidence line, as joined_words passes over it, but it
// is still in the JSON.
Fact text(std::string key, std::string value, std::string words) {
  Fact f;
  f.key = std::move(key);
  f.type = Fact::Type::kText;
  f.text = std::move(value);
  f.words = std::move(words);
  return f;
}

// Items of facts: in words "LABEL: ITEM, ITEM", each item's facts one after another.
Fact list(std::string key, const std::string& label, std::vector<std::vector<Fact>> items) {
  Fact f;
  f.key = std::move(key);
  f.type = Fact::Type::kList;
  std::string words;
  for (const auto& item : items) {
    std::string one;
    for (const Fact& g : item) {
      if (!g.words.empty()) one += (one.empty() ? "" : " ") + g.words;
    }
    // An item without words adds no comma, and if no item has words the label is left out too. The
    // items go into f.list in either case.
    if (!one.empty()) words += (words.empty() ? label + ": " : ", ") + one;
  }
  f.list = std::move(items);
  f.words = std::move(words);
  return f;
}

std::string quoted(const std::string& s) { return "\"" + shown(s) + "\""; }

// A message of the program without its final period and line end.
std::string said(const std::string& message) {
  std::string s = message;
  // The line end has to go first, because the period stands before it. put_words joins refusals
  // with "; ", where either would break the line.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// ---- what a conversion would write ---------------------------------------

// A run over one input: the file system its files are found in, its name,
// the settings, and what has been found so far.
struct Look {
  // The references name locals and parameters of detect, so a Look must not outlive that call.
  FileSystem& fs;
  const std::string& in_name;
  const Settings& settings;
  Detection& d;
  const std::optional<std::string>& out_folder;
  bool archive = false;          // its files are an archive's: each name is claimed
  std::set<std::string> claimed;  // the names taken

  void refuse(const std::string& message) { d.refused.push_back(said(message)); }
  // Program::beside_input: what a derived output's name is made from.
  std::string beside() const {
    return out_folder ? *out_folder + "/" + in_name.substr(name_position(in_name)) : in_name;
  }
  std::string folder() const {
    // Callers append a file name straight to this result, without adding a separator.
    const std::string b = beside();
    return b.substr(0, name_position(b));
  }
};

// The state setting counts only when out_over says that it was given.
std::uint8_t default_state(const Settings& s) { return s.out_over != 0 ? s.state : std::uint8_t{OUT_HZ_ASCII}; }

// Program::classify: the kind and the mode that classification settles.
struct Settled {
  Classification found;
  std::uint8_t in_state = IN_GB;
  std::uint8_t state = OUT_HZ_ASCII;
};

// With in_over set no classifier runs: the kind is the setting's, and `found` keeps its defaults,
// so it holds no evidence. Otherwise the kind is the classifier's, and data that decode replace
// even a state given by out_over.
Settled settle(FileSystem& fs, const std::string& name, const Settings& s) {
  Settled r;
  r.in_state = s.in_over != 0 ? s.in_state : std::uint8_t{IN_GB};
  r.state = default_state(s);
  if (s.in_over == 0) {
    r.found = Classifier(fs, s.utf8 != 0, s.uue_size, {s.gbk != 0, s.big5 != 0}).check_file(name);
    r.in_state = r.found.kind;
    if (r.found.decodes) r.state = OUT_UUDECODE;
  }
  // Stands outside the test of in_over, so an input forced to binary is uuencoded as well.
  if (r.in_state == IN_BINARY) r.state = OUT_UUENCODE;
  return r;
}

// The files of a uuencoded output split into sections, after the first.
void add_sections(Look& look, const std::string& first, std::uint8_t state, std::uint64_t bytes, bool known) {
  const OutputMode& mode = output_mode(state);
  if (mode.writer != WriterKind::kUue || look.settings.u_limit == 0) return;
  // The number of sections is worked out from the input's size, so it needs the kUuencode loop and
  // a size that is known. In other cases a fact stands in for the names.
  if (mode.loop != Loop::kUuencode || !known) {
    look.d.facts.push_back(text("sections", "as the output needs", "sections as the output needs"));
    return;
  }
  const std::uint64_t sections = sections_needed(bytes, look.settings);
  // classified_writes has just pushed the first section, so this is its index and `writes` is not
  // empty. Cutting back to it on failure removes the first section along with those added here.
  const std::size_t set_from = look.d.writes.size() - 1;
  std::string name = first;
  for (std::uint64_t k = 1; k < sections; ++k) {
    // step_section_name changes the name in place, and the message needs the last name that
    // worked. Each name is made from the one before: three sections take two steps, since the
    // first is already listed.
    const std::string before = name;
    // A set too long for its names is no set: none of it is put in place.
    if (!step_section_name(name)) {
      look.d.writes.resize(set_from);
      look.refuse(format_message("Unable to create next uuencoded file", before));
      return;
    }
    look.d.writes.push_back({name, ""});  // a later section opens with its heading, not a header
  }
}

// Program::convert_classified in the one-name form: the input `reader`
// holds under the input's name, classified; what it would be written to.
// `missing`: the message of a missing part, when its data are cut before it.
void classified_writes(Look& look, FileSystem& reader, const Settled& k, const std::string& missing = {}) {
  const std::string& in_name = look.in_name;
  if (k.in_state == IN_NONE) {
    look.refuse(format_message("Fail to open file", in_name));
    return;
  }
  if (k.in_state == IN_UUE_NEXT) {
    look.refuse(format_message("Not the first section of uuencoded file", in_name));
    return;
  }
  std::string out = look.beside(), true_name, message;
  // Standard input goes to standard output, and no name is derived for it.
  if (look.fs.is_stdin(in_name)) {
    out = kStandardStream;
  } else {
    out = derived_out_name(reader, in_name, out, k.state, k.found.base64, true_name, message);
  }
  // Files of one archive may derive the same name, so each goes through the one set kept for the
  // whole input. This comes before the checks below, which have to test the final name.
  if (look.archive) out = claim_in(look.claimed, out);
  if (look.fs.same_file(in_name, out)) {
    look.refuse(format_message("Output file is the input file", out));
    return;
  }
  // Data cut before a missing part are kept only where no file had the name.
  if (!missing.empty()) {
    // The refusal does not end the matter: if no file has the name, the output is listed too, so
    // one input can show both a refusal and a write. Standard output is exempt from the test for
    // an existing file.
    look.refuse(missing);
    if (look.fs.exists(out) && !look.fs.is_stdout(out)) return;
  }
  const std::string header = header_phrase(output_mode(k.state), input_kind(k.in_state), k.found, look.settings);
  look.d.writes.push_back({out, header});
  // The size is asked of `reader`, not of look.fs. For a unit of an archive, `reader` holds only
  // that unit's bytes, while the size of the whole archive would give a wrong number of sections.
  const auto size = reader.input_size(in_name);
  add_sections(look, out, k.state, size.value_or(0), size.has_value());
}

// 0 stands for no missing part and gives an empty string, which the callers test. With part 3 of 5
// missing from a set NAME the text is "Missing part 3 of 5 of NAME.", and refuse takes off its
// ending.
std::string missing_part(const ArchiveUnit& unit) {
  if (unit.missing == 0) return {};
  return "Missing part " + std::to_string(unit.missing) + " of " + std::to_string(unit.total) + " of " +
         shown(unit.set_name) + ".\n";
}

// Program::convert_unit and convert_yenc: one file of an archive, whose
// pieces `reader` holds.
void unit_writes(Look& look, FileSystem& reader, const ArchiveUnit& unit) {
  const std::string missing = missing_part(unit);
  if (!unit.yenc.empty() || !unit.yenc_parts.empty()) {
    // The name goes through the claimed set before any refusal, so a refused unit takes part in
    // the naming as well.
    const std::string path = claim_in(look.claimed, look.folder() + yenc_file_name(look.in_name, unit.set_name));
    if (unit.yenc.empty()) {
      look.refuse(missing);
      return;
    }
    if (look.fs.same_file(look.in_name, path)) {
      look.refuse(format_message("Output file is the input file", path));
      return;
    }
    if (!missing.empty()) {
      look.refuse(missing);
      if (look.fs.exists(path)) return;
    }
    look.d.writes.push_back({path, ""});
    return;
  }
  // A gap at part 1 leaves no data before it, so nothing is gathered. With a later gap the unit
  // goes on, and classified_writes decides whether the data before it would be kept.
  if (unit.missing == 1) {
    look.refuse(missing);
    return;
  }
  MemoryFileSystem held;
  SpoolFailure failure;
  // The pieces are joined in memory under the input's own name, so settle and classified_writes
  // can treat the unit as if it were the whole input. On failure the message names the file that
  // failed, or the input when no name was given.
  if (!gather_into(reader, unit.pieces, held.files[look.in_name], failure)) {
    look.refuse(format_message("Fail to read file", failure.name.empty() ? look.in_name : failure.name));
    return;
  }
  Settled k;
  // A unit that already has a kind, as mail() gives its text, is not classified; its state then
  // comes from the settings alone.
  if (unit.kind != 0) {
    k.in_state = unit.kind;
    k.state = default_state(look.settings);
    k.found.kind = unit.kind;
  } else {
    k = settle(held, look.in_name, look.settings);
  }
  classified_writes(look, held, k, missing);
}

// ---- evidence ----------------------------------------------------------------

const char* encoding_name(std::uint8_t kind, bool gbk) {
  switch (kind) {
    case IN_UTF8:
      return "UTF-8";
    case IN_GB18030:
      return gbk ? "GBK" : "GB18030";
    case IN_BIG5:
      return "Big5";
    case IN_HZ:
      return "HZ";
    case IN_MAIL:
      return "mail";
    case IN_BINARY:
      return "binary";
    case IN_UUE:
      return "uuencoded text";
    case IN_UUE_NEXT:
      return "a later section";
    // A kind not listed above is named GB2312, so a new kind needs its own case here.
    default:
      return "GB2312";
  }
}

void bytes_facts(const Evidence& e, const char* where, std::vector<Fact>& facts) {
  // `where` is appended as it stands, so it has to bring its own leading space, as " in the data"
  // does.
  const std::string in = where;
  if (e.nul) facts.push_back(flag("nul", true, "a NUL" + in));
  if (e.low) facts.push_back(flag("low_controls", true, "bytes 00-06" + in));
  if (e.middle) facts.push_back(flag("middle_controls", true, "bytes 0E-1F" + in));
}

// The counts of the GBK and Big5 test; the offsets (-1: none, or not known)
// of the first sequence beyond GB2312 and of the first invalid byte.
void chinese_facts(const ChineseEvidence& c, std::int64_t first_beyond, std::int64_t first_invalid,
                   std::vector<Fact>& facts) {
  facts.push_back(count("gb18030_sequences", c.sequences, "sequences read as GB18030"));
  facts.push_back(count("beyond_gb2312", c.beyond, "beyond GB2312"));
  // "the first" refers to the fact pushed just before it: "3 beyond GB2312, the first at byte
  // 120". The two must stay next to each other.
  if (first_beyond >= 0) facts.push_back(offset("first_beyond_at", first_beyond, "the first"));
  if (c.four > 0) facts.push_back(count("four_byte", c.four, "four-byte"));
  facts.push_back(count("gb18030_invalid", c.gb_invalid, "invalid as GB18030"));
  if (first_invalid >= 0) facts.push_back(offset("first_invalid_at", first_invalid, "the first"));
  facts.push_back(count("pairs_weighed", c.close_pairs, "pairs weighed as Big5"));
  // With no pairs weighed both shares would be 0 and look like a result, so they are left out.
  if (c.close_pairs > 0) {
    facts.push_back(share("big5_level1_share", c.big5_common, c.close_pairs, "Big5 level 1"));
    facts.push_back(share("gb2312_level1_share", c.gb_common, c.close_pairs, "GB2312 level 1"));
  }
  facts.push_back(count("big5_invalid", c.big5_invalid, "invalid as Big5"));
  if (c.ascii_second > 0) facts.push_back(count("ascii_second", c.ascii_second, "with a second byte below 80"));
}

// The readings one sequence at a time of the file's bytes: where they fail or leave GB2312.
struct Readings {
  Utf8Reading utf8;
  Gb18030Reading gb;
  // Stays false when the file cannot be opened or a read fails, and text_facts then drops these
  // counts rather than show those of half a file.
  bool read = false;
};

Readings read_text(FileSystem& fs, const std::string& name) {
  Readings r;
  InStream in;
  if (!fs.open_in(name, false, in)) return r;
  for (;;) {
    std::size_t n = 0;
    // peek does not consume the block, so both readings get the same bytes before skip moves on. A
    // length of 0 ends the loop at an error as well as at the end of the file, which is why
    // error() is asked afterwards.
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    r.utf8.add(p, n);
    r.gb.add(p, n);
    in.skip(n);
  }
  r.utf8.end();
  r.read = !in.error();
  return r;
}

void text_facts(Look& look, const Classification& found, std::uint8_t kind) {
  const Evidence& e = found.evidence;
  const Settings& s = look.settings;
  auto& facts = look.d.facts;
  if (e.seven_bit) facts.push_back(flag("seven_bit", true, "7-bit"));
  // For an HZ file the counts are shown even when they are 0; for another kind only when an
  // opening was seen.
  if (kind == IN_HZ || e.hz_opens > 0) {
    facts.push_back(count("hz_opens", e.hz_opens, "\"~{\""));
    facts.push_back(count("hz_closes", e.hz_closes, "\"~}\""));
    facts.push_back(count("hz_line_ends", e.hz_line_ends, "\"~\" at a line end"));
  }
  if (e.hz_span_pairs > 0) facts.push_back(count("hz_span_pairs", e.hz_span_pairs, "pairs in a well-formed span"));
  if (s.utf8 == 0) facts.push_back(flag("utf8_test", false, "the UTF-8 test off"));
  if (s.gbk == 0) facts.push_back(flag("gbk_test", false, "the GBK test off"));
  if (s.big5 == 0) facts.push_back(flag("big5_test", false, "the Big5 test off"));
  // GB18030, Big5 and UTF-8 sequences all start with a byte of 80 or above, so a 7-bit file has
  // none to count, and the second reading of the file is saved.
  if (e.seven_bit) return;
  const Readings r = read_text(look.fs, look.in_name);
  if (!r.read) return;
  if (e.chinese_read) chinese_facts(e.chinese, r.gb.first_beyond(), r.gb.first_invalid(), facts);
  if (s.utf8 == 0) return;
  // Where UTF-8 fails, the sequences before it say little.
  Fact sequences = count("utf8_sequences", r.utf8.sequences(), "UTF-8 sequences");
  // Without words the count stays out of the evidence line but remains in the JSON; the line gives
  // the place of the failure instead.
  if (r.utf8.invalid_at() >= 0) sequences.words.clear();
  facts.push_back(std::move(sequences));
  if (r.utf8.invalid_at() >= 0) facts.push_back(offset("utf8_invalid_at", r.utf8.invalid_at(), "UTF-8 fails"));
}

// The first block's begin line and its data lines (or base64 lines), as the decoder finds them.
void data_facts(Look& look, bool base64, std::string& begin_line) {
  InStream in;
  if (!look.fs.open_in(look.in_name, true, in)) return;
  Line line{};
  std::uint64_t lines = 0, bytes = 0;
  if (base64) {
    if (!find_base64(in, &begin_line)) return;
    std::size_t len = in.read_line(line.data());  // the begin line
    while ((len = in.read_line(line.data())) > 0 && base64_line(line.data(), len)) ++lines;
  } else {
    std::size_t len = find_first_data_line(in, line.data(), &begin_line, nullptr);
    DataLines data;
    for (; len > 0; len = in.read_line(line.data())) {
      // kWait neither counts the line nor ends the block, so reading goes on; kEnd stops before
      // its line is counted.
      const DataLines::Verdict v = data.line(line.data(), len);
      if (v == DataLines::kEnd) break;
      if (v == DataLines::kWait) continue;
      ++lines;
      // The first character of a uuencoded line gives the number of bytes it holds: "M" is 77 - 32
      // = 45, a full line.
      bytes += DEC(line[0]);
    }
  }
  while (!begin_line.empty() && (begin_line.back() == '\n' || begin_line.back() == '\r')) begin_line.pop_back();
  auto& facts = look.d.facts;
  facts.push_back(text("begin_line", begin_line, "begin line " + quoted(begin_line)));
  facts.push_back(count(base64 ? "base64_lines" : "data_lines", lines, base64 ? "base64 lines" : "data lines"));
  // Base64 lines carry no byte count of their own, so only their number is reported.
  if (!base64) facts.push_back(count("data_bytes", bytes, "bytes"));
}

void uue_facts(Look& look, const Classification& found) {
  std::string begin_line;
  data_facts(look, found.base64, begin_line);
  const Evidence& e = found.evidence;
  if (found.base64) {
    look.d.kind = "base64";
  } else if (found.decodes) {
    look.d.kind = "uuencoded binary";
    bytes_facts(e, " in the data", look.d.facts);
    if (!e.nul && !e.low && !e.middle) look.d.facts.push_back(flag("no_data", true, "no data"));
  } else {
    look.d.kind = "uuencoded text";
    look.d.of = encoding_name(found.text, found.gbk);
    look.d.facts.push_back(text("text", look.d.of, "text in " + look.d.of));
    // No Readings are made of the decoded text, so both offsets are passed as not known.
    if (e.chinese_read) chinese_facts(e.chinese, -1, -1, look.d.facts);
    return;
  }
  // data_facts has cut the line end off for display, so one is put back for begin_field. If no
  // begin line was read, the string is empty and only this line end is passed on.
  const auto name = begin_file_name(begin_field(begin_line + "\n"));
  const auto mode = begin_mode(begin_line);
  char octal[16] = "";
  // File modes are written in octal on a begin line: the value 420 is printed as "644". Without a
  // mode the text stays empty and is not used.
  if (mode) std::snprintf(octal, sizeof octal, "%o", *mode);
  look.d.of = (name ? *name : std::string("no name")) + (mode ? std::string(", mode ") + octal : "");
  // The words are empty because `of` already shows the name and mode in the line; the JSON gets
  // them as separate facts.
  if (name) look.d.facts.push_back(text("name", *name, ""));
  if (mode) look.d.facts.push_back(text("mode", octal, ""));
}

void later_facts(Look& look, const Evidence& e) {
  look.d.kind = "a later section";
  look.d.of = e.section_heading ? e.section_name : "a set of other tools";
  auto& facts = look.d.facts;
  if (e.section_heading) facts.push_back(text("heading", e.section_name, "our heading, of " + quoted(e.section_name)));
  facts.push_back(count("section_lines", e.section_lines, "data lines"));
  facts.push_back(number("first_count", e.section_first_count,
                         "the first of count " + std::to_string(e.section_first_count)));
}

// The kind that classification gave, its evidence, and what the run would write.
void single(Look& look, const Settled& k) {
  Detection& d = look.d;
  // A forced kind comes without evidence, so the uuencode, section and text facts are left out,
  // and the flag says where the kind came from.
  const bool forced = look.settings.in_over != 0;
  if (forced) d.facts.push_back(flag("in_over", true, "the kind set by in_over"));
  switch (k.in_state) {
    case IN_UUE:
      if (forced) {
        d.kind = "uuencoded text";
      } else {
        uue_facts(look, k.found);
      }
      break;
    case IN_UUE_NEXT:
      if (forced) {
        d.kind = "a later section";
      } else {
        later_facts(look, k.found.evidence);
      }
      break;
    case IN_BINARY:
      d.kind = "binary";
      bytes_facts(k.found.evidence, "", d.facts);
      break;
    default:
      d.kind = encoding_name(k.in_state, k.found.gbk);
      if (k.in_state == IN_HZ && !forced && !k.found.evidence.hz_scan) d.kind = "short HZ";
      if (!forced) text_facts(look, k.found, k.in_state);
      break;
  }
  // A single input is its own reader. This comes after the facts and can only add a name, a
  // refusal or a fact on sections.
  classified_writes(look, look.fs, k);
}

// ---- archives and mails ------------------------------------------------------

void archive(Look& look, const ArchiveLook& found) {
  Detection& d = look.d;
  const ArchiveScan& scan = found.scan;
  // A unit with yEnc parts but no complete yEnc data counts too, so one file with a part missing
  // is still called yEnc.
  const bool one_yenc = found.units.size() == 1 && (!found.units[0].yenc.empty() || !found.units[0].yenc_parts.empty());
  d.kind = one_yenc ? "yEnc" : "several files";
  d.facts.push_back(count("files", found.units.size(), found.units.size() == 1 ? "file" : "files"));
  if (found.inputs.size() > 1) d.facts.push_back(count("inputs", found.inputs.size(), "inputs read as its parts"));
  if (!scan.blocks.empty()) d.facts.push_back(count("blocks", scan.blocks.size(), "blocks"));
  std::vector<std::vector<Fact>> sets;
  for (const PartSet& set : scan.sets) {
    sets.push_back({text("name", set.name, quoted(set.name)),
                    number("parts", static_cast<std::int64_t>(set.parts.size()),
                           "(" + std::to_string(set.parts.size()) + " parts of " +
                               (set.total != 0 ? std::to_string(set.total) : std::string("?")) + ")")});
    // The words before already show the total, with "?" where it is 0, so this fact has none.
    // Without a known total the JSON has no such key.
    if (set.total != 0) sets.back().push_back(number("total", set.total, ""));
  }
  if (!sets.empty()) d.facts.push_back(list("sets", "sets of parts", std::move(sets)));
  std::vector<std::vector<Fact>> yenc;
  for (const YencAt& at : scan.yenc) {
    const auto begin = parse_ybegin(reinterpret_cast<const std::uint8_t*>(at.line.data()), at.line.size());
    // A line that cannot be parsed gives no item, though the file it belongs to is still among the
    // units.
    if (!begin) continue;
    std::vector<Fact> item{text("name", begin->name, quoted(begin->name)),
                           number("size", begin->size, "(" + std::to_string(begin->size) + " bytes)")};
    if (begin->part) {
      const std::string total = begin->total ? std::to_string(*begin->total) : std::string("?");
      item.push_back(number("part", *begin->part, "part " + std::to_string(*begin->part) + " of " + total));
      if (begin->total) item.push_back(number("total", *begin->total, ""));
    }
    yenc.push_back(std::move(item));
  }
  if (!yenc.empty()) d.facts.push_back(list("yenc", "yEnc", std::move(yenc)));
  if (one_yenc) d.of = found.units[0].set_name;
  // Standard input holds its files in no folder: one file alone goes to standard output.
  if (look.fs.is_stdin(look.in_name) && found.units.size() > 1) {
    look.refuse("Input holds " + std::to_string(found.units.size()) +
                " files: give a folder or no output name: " + shown(look.in_name));
    // The facts gathered so far are kept; only the list of writes stays empty.
    return;
  }
  // Has to be set before the first unit, because classified_writes claims names only when it is
  // set.
  look.archive = true;
  for (const ArchiveUnit& unit : found.units) unit_writes(look, look.fs, unit);
}

// The parts of a mail in order, and what each gives: an attachment its
// file, a text part the files it holds (as MailGathering puts them).
class MailListing final : public MailVisitor {
 public:
  explicit MailListing(Look& look) : look_(look), stem_(name_stem(look.in_name)) {}
  void message(const MailHeaders&) override {}
  bool part(const MailPart& part, MailContent& content) override {
    if (is_text_part(part)) {
      const std::string charset = part.charset.empty() ? std::string("no charset") : part.charset;
      // The JSON gets the charset as the mail has it, even when empty; "no charset" is for the
      // words only.
      parts.push_back({text("text", part.charset, "text in " + shown(charset))});
      std::string bytes;
      content.write_to([&](const std::uint8_t* p, std::size_t n) {
        bytes.append(reinterpret_cast<const char*>(p), n);
        return true;
      });
      // The text itself is not listed as an output here. Only files found inside it are, and
      // mail() lists the text of all messages once at the end.
      held_files(bytes);
      return true;
    }
    const std::string name = mail_part_name(part, stem_);
    parts.push_back({text("attachment", name, "attachment " + quoted(name)),
                     text("type", part.content_type, "(" + shown(part.content_type) + ")")});
    // Attachments share the claimed set with the files held in text parts, so the order of the
    // parts in the mail affects the names.
    const std::string path = claim_in(look_.claimed, look_.folder() + name);
    if (look_.fs.same_file(look_.in_name, path)) {
      look_.refuse(format_message("Output file is the input file", path));
    } else {
      look_.d.writes.push_back({path, ""});
    }
    return true;
  }

  std::vector<std::vector<Fact>> parts;

 private:
  // Program::convert_held_files: uuencoded, base64 and yEnc files in a text part.
  void held_files(const std::string& bytes) {
    MemoryFileSystem made;
    // Stored under the input's name, so that names derived for held files start from the mail's
    // name.
    made.files[look_.in_name] = bytes;
    const ArchiveScan scan = scan_archive(made, {look_.in_name}, false);
    if (scan.blocks.empty() && scan.sets.empty() && scan.yenc.empty()) return;
    std::vector<ArchiveUnit> units;
    add_units(scan, made, units);
    // The pieces are read from `made`, but whether an output exists or is the input is still asked
    // of look_.fs.
    for (const ArchiveUnit& unit : units) unit_writes(look_, made, unit);
  }

  Look& look_;
  std::string stem_;
};

void mail(Look& look, const MailLook& found) {
  Detection& d = look.d;
  d.kind = "mail";
  d.facts.push_back(count("messages", found.messages, found.messages == 1 ? "message" : "messages"));
  if (found.mbox) d.facts.push_back(flag("mbox", true, "an mbox"));
  if (look.fs.is_stdin(look.in_name) && found.files > 1) {
    look.refuse("Input holds " + std::to_string(found.files) + " files: give a folder or no output name: " +
                shown(look.in_name));
    return;
  }
  look.archive = true;
  InStream in;
  if (!look.fs.open_in(look.in_name, false, in)) return;
  MailListing listing(look);
  const MailSummary summary = read_mail(in, listing);
  // Comes before the check for a read error, so the parts found up to the error are still
  // reported.
  if (!listing.parts.empty()) d.facts.push_back(list("parts", "parts", std::move(listing.parts)));
  if (summary.read_error) look.refuse(format_message("Fail to read file", look.in_name));
  // The messages' text, converted as a text of its own.
  ArchiveUnit text_unit;
  // The preset kind keeps unit_writes from classifying the mail again. The unit comes last, so
  // attachments and held files have claimed their names before it.
  text_unit.kind = IN_MAIL;
  unit_writes(look, look.fs, text_unit);
}

void unreadable(Detection& d, const std::string& name, int error, const char* head) {
  d.kind = "unreadable";
  // An error of 0 has no system text, so the fact says that no reason was given.
  const std::string reason = error != 0 ? reason_text(error) : "no reason given";
  d.facts.push_back(text("error", reason, reason));
  d.refused.push_back(said(format_message(head, name)));
}

std::string joined_words(const std::vector<Fact>& facts) {
  std::string words;
  for (const Fact& f : facts) {
    if (f.words.empty()) continue;
    words += (words.empty() ? "" : ", ") + f.words;
  }
  return words;
}

void put_words(Detection& d) {
  d.evidence = joined_words(d.facts);
  std::string w;
  for (const Written& out : d.writes) {
    w += (w.empty() ? "writes " : ", ") + shown(out.name);
    if (!out.header.empty()) w += " (" + out.header + ")";
  }
  for (std::size_t i = 0; i < d.refused.size(); ++i) {
    // The first refusal carries the label and the later ones only a separator: "writes a.txt;
    // refused: X; Y", or "refused: X; Y" when nothing is written.
    w += (i == 0 ? (w.empty() ? "refused: " : "; refused: ") : "; ") + d.refused[i];
  }
  d.would_write = w.empty() ? "writes nothing" : w;
}

}  // namespace

Detection detect(FileSystem& base, const std::string& name, const Settings& settings,
                 const std::optional<std::string>& out_folder) {
  Detection d;
  // Standard input or a FIFO is read once: the tests read its copy.
  SpoolFailure failure;
  const std::unique_ptr<FileSystem> spool = base.spool_input(name, failure);
  // `spool` may be null, and then the base is read directly. It has to live until the end of the
  // function, because fs and the Look refer to it and the input is read several times.
  FileSystem& fs = spool ? *spool : base;
  if (failure.error != 0) {
    unreadable(d, name, failure.error, failure.in_reading ? "Fail to read file" : "Fail to open file");
    // The phrases are built only in put_words, so an early return has to call it too.
    put_words(d);
    return d;
  }
  Look look{fs, name, settings, d, out_folder, false, {}};
  const Settled k = settle(fs, name, settings);
  if (k.found.read_error != 0) {
    unreadable(d, name, k.found.read_error, "Fail to read file");
  } else if (k.in_state == IN_NONE && settings.in_over == 0) {
    // IN_NONE means a failed open only when a classifier has run; under in_over the kind is just
    // the setting's value.
    unreadable(d, name, k.found.open_error, "Fail to open file");
  } else {
    const bool forced = settings.in_over != 0;
    // Read once and given to both the mail and the archive test. A forced kind uses neither route
    // by its contents, so the bytes are not read for it.
    const std::string head = forced ? std::string() : first_bytes(fs, name, kHeadBytes);
    const MailLook m = look_at_mail(fs, name, k.in_state, forced, fs.is_stdin(name), head);
    if (!m.unavailable.empty()) d.facts.push_back(text("mail_module", m.unavailable, "read as text: " + m.unavailable));
    ArchiveLook a;
    // The mail test goes first, and an archive is looked for only if that test neither failed nor
    // took the input. A mail with uuencoded files in its text is therefore listed as a mail.
    if (m.error == 0 && !m.route && !forced) a = look_for_archive(fs, name, {}, false, k.in_state, head);
    if (m.error != 0) {
      unreadable(d, name, m.error, "Fail to read file");
    } else if (m.route) {
      mail(look, m);
    } else if (a.error != 0) {
      // The failure may be in another file than the input, so a.failed names it.
      unreadable(d, a.failed, a.error, "Fail to read file");
    } else if (a.route) {
      archive(look, a);
    } else {
      single(look, k);
    }
  }
  put_words(d);
  return d;
}

std::string detection_line(const std::string& name, const Detection& d) {
  std::string line = shown(name) + ": " + d.kind;
  // `of` can come from the input itself, such as the name on a begin line, so it is passed through
  // shown like the input's name.
  if (!d.of.empty()) line += " (" + shown(d.of) + ")";
  if (!d.evidence.empty()) line += "; " + d.evidence;
  return line + "; " + d.would_write + "\n";
}

namespace {

// A message (its names shown as messages show them) as a JSON string:
// every byte that is no UTF-8 as \xHH, then the quote and the backslash
// escaped (no control byte is left).
std::string json_shown(const std::string& shown_text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  const auto* p = reinterpret_cast<const std::uint8_t*>(shown_text.data());
  for (std::size_t i = 0; i < shown_text.size();) {
    // A sequence is copied only if it lies wholly inside the text and decodes. Otherwise its first
    // byte alone is escaped and the next byte is tried afresh, so one bad byte does not take good
    // ones with it.
    const int n = utf8_length(p[i]);
    if (n == 1) {
      if (p[i] == '"' || p[i] == '\\') json += '\\';
      json += shown_text[i++];
    } else if (n > 1 && i + static_cast<std::size_t>(n) <= shown_text.size() && utf8_decode(p + i, n) >= 0) {
      json.append(shown_text, i, static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
    } else {
      // The backslash is doubled for JSON: byte FF is written as \\xff, which a JSON reader turns
      // back into \xff.
      json += {'\\', '\\', 'x', kHex[p[i] >> 4], kHex[p[i] & 0xF]};
      ++i;
    }
  }
  return json + "\"";
}

std::string json_facts(const std::vector<Fact>& facts) {
  std::string j = "{";
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const Fact& f = facts[i];
    if (i > 0) j += ", ";
    j += json_name(f.key) + ": ";
    switch (f.type) {
      case Fact::Type::kNumber:
        j += std::to_string(f.number);
        break;
      case Fact::Type::kShare: {
        char v[32];
        std::snprintf(v, sizeof v, "%.4f", f.share);
        j += v;
        break;
      }
      case Fact::Type::kFlag:
        j += f.flag ? "true" : "false";
        break;
      case Fact::Type::kText:
        j += json_name(f.text);
        break;
      case Fact::Type::kList:
        j += "[";
        // Each item of a list is itself a set of facts, so the function calls itself and the list
        // becomes an array of objects.
        for (std::size_t k = 0; k < f.list.size(); ++k) j += (k > 0 ? ", " : "") + json_facts(f.list[k]);
        j += "]";
        break;
    }
  }
  return j + "}";
}

}  // namespace

std::string detection_json(const std::string& name, const Detection& d) {
  std::string j = "{\"input\": " + json_name(name) + ", \"kind\": " + json_name(d.kind);
  if (!d.of.empty()) j += ", \"of\": " + json_name(d.of);
  j += ", \"evidence\": " + json_facts(d.facts) + ", \"writes\": [";
  // Collected in the same loop but kept apart, because the "writes" array is still open in `j`.
  // Only outputs with a header get an entry, under their name.
  std::string headers;
  for (std::size_t i = 0; i < d.writes.size(); ++i) {
    j += (i > 0 ? ", " : "") + json_name(d.writes[i].name);
    if (d.writes[i].header.empty()) continue;
    headers += (headers.empty() ? "" : ", ") + json_name(d.writes[i].name) + ": " + json_name(d.writes[i].header);
  }
  j += "], \"headers\": {" + headers + "}, \"refused\": [";
  // The names in a refusal were already escaped when the message was made. json_name doubles
  // backslashes and would escape them a second time, so json_shown is used.
  for (std::size_t i = 0; i < d.refused.size(); ++i) j += (i > 0 ? ", " : "") + json_shown(d.refused[i]);
  return j + "]}\n";
}

}  // namespace yot
