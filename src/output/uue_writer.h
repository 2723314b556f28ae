// The uuencode writer: bytes become data lines of `uue_size` bytes, after
// the preamble ("table", the alphabet lines, the begin line); with
// `u_limit` on, the output is split into section files, each further one
// named by stepping the last character of the name and opened with a
// section heading. The trailer writes the last line, a zero-count line and
// "end".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "formats/uue_format.h"
#include "platform/file_system.h"
#include "platform/out_stream.h"

namespace yot {

// The files that uuencoding `bytes` bytes of data takes: more than one when
// sections are on (u_limit) and the data outgrow the first; 0 when the
// settings split none (a uue_line of 0 or 1, which they refuse).
std::uint64_t sections_needed(std::uint64_t bytes, const Settings& settings);

class UueWriter {
 public:
  UueWriter(OutStream& out, const Settings& settings, FileSystem& fs)
      : out_file_(out), settings_(settings), fs_(fs) {}

  // The start of a run: the output's name and how it came about (sections
  // are created alike), the name that the begin line carries, and the
  // input's name (a section must never replace it).
  void start(const std::string& out_name, OutName how, const std::string& true_name,
             const std::string& in_name, unsigned mode = 0644);
  // Text lines copied before the data count towards the first section.
  void count_text_line() { ++uue_byte; }
  // The bytes that will be uuencoded, when known (for the message of a set too long).
  void expect_bytes(std::optional<std::uint64_t> bytes) { expected_bytes_ = bytes; }
  // The first section's heading (with sections on), "table", the alphabet
  // lines and the begin line.
  void preamble();

  // Adds one byte to the current line, first writing the line when it is
  // full and starting a new section file when one is due.
  void out_uue(std::uint8_t c) {
    if (line_count == settings_.uue_size) full_line();
    buf[line_count++] = c;
  }
  // The same as out_uue for each of the n bytes at p, a line at a time.
  void out_uue_block(const std::uint8_t* p, std::size_t n);
  // One data line for the first n bytes of the current line.
  void out_enc(std::uint8_t n);
  // The last data line (when it holds a byte), the zero-count line and "end".
  void finish();

  // The name of the file being written (stepped for each section).
  const std::string& out_name() const { return out_name_; }
  // Every section of a split set put in place, the first last.
  std::vector<std::string> section_names() const {
    std::vector<std::string> names;
    for (const Finished& f : finished_) names.push_back(f.name);
    return names;
  }
  // The output is split into sections.
  bool sectioned() const { return u_limit != 0; }
  // Puts the sections before the current one in place, the first last (the
  // run puts the current one in place before); false when one fails, whose
  // name and errno failed_name() and failed_error() give.
  bool publish_sections();
  const std::string& failed_name() const { return failed_name_; }
  int failed_error() const { return failed_error_; }

 private:
  void full_line();
  void count_line();
  void encode_line(const std::uint8_t* bytes, std::uint8_t n);
  void new_section();

  OutStream& out_file_;
  const Settings& settings_;
  FileSystem& fs_;
  // The raw bytes of the current line.
  std::uint8_t buf[64] = {};
  std::size_t line_count = 0;
  // Sections: the number of the current one (0: sections off), the lines of
  // it so far, the names.
  std::uint8_t u_limit = 0;
  std::int64_t uue_byte = 0;
  std::int64_t first_lines_ = 0;  // data lines in the first section
  bool deferred_ = false;         // a section was due before the first one had two data lines
  std::string out_name_;
  OutName how_ = OutName::kDerived;
  std::string true_name_;
  std::string in_name_;
  unsigned mode_ = 0644;  // the permission bits that the begin line carries
  std::optional<std::uint64_t> expected_bytes_;
  // The finished sections that wait for the rest of the set.
  struct Finished {
    std::string name;
    std::unique_ptr<OutStream> stream;
  };
  std::vector<Finished> finished_;
  std::string failed_name_;
  int failed_error_ = 0;
};

}  // namespace yot
