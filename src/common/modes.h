// The input kinds and output modes as tables: one row each says what the
// code is called, how the header names it, and which units a run uses.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "common/codes.h"

namespace yot {

// The conversion loop of a run.
enum class Loop : std::uint8_t { kHz, kGb, kUuencode, kUudecode };
// The writer that a run's characters go to.
enum class WriterKind : std::uint8_t { kHzLine, kPlain, kUue, kRaw, kUtf8, kGb18030 };
// How the input's bytes become characters.
enum class FormKind : std::uint8_t { kPlain, kHz, kUue, kUtf8, kGb18030, kBig5 };

struct InputKind {
  std::uint8_t code;
  const char* name;    // the code name of the settings
  const char* phrase;  // the header's "converted from ..." phrase
  FormKind form;
  bool text_mode;  // read in the text mode of the original platform
};

struct OutputMode {
  std::uint8_t code;
  const char* name;        // the code name of the settings
  const char* short_name;  // the name that the command line's -t takes; null: none
  const char* extension;   // of a derived output name, with out_over
  const char* phrase;      // the header's "Here is a ..." phrase; null: no header
  bool bits_prefix;        // the phrase opens with "7-bit " or "8-bit " by hz_mask
  Loop loop;
  WriterKind writer;
  bool full;          // ASCII goes through the rules that may write GB forms
  bool plain_spaces;  // a space run is written as plain spaces
};

// Every input kind that a run can have, by code (IN_NONE aside).
std::span<const InputKind> input_kinds();
std::span<const OutputMode> output_modes();
// The row of a code; unknown codes get the row their behaviour falls back to.
const InputKind& input_kind(std::uint8_t code);
const OutputMode& output_mode(std::uint8_t code);
// The row of a short name, or null.
const OutputMode* output_mode_named(std::string_view short_name);

}  // namespace yot
