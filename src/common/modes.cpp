#include "common/modes.h"

namespace yot {
namespace {

constexpr InputKind kInputKinds[] = {
    {IN_GB, "IN_GB", "GB file", FormKind::kPlain, false},
    {IN_HZ, "IN_HZ", "HZ file", FormKind::kHz, false},
    {IN_UUE, "IN_UUE", "uuencoded GB file", FormKind::kUue, true},
    // A later section reaches a run only in the two-name form.
    {IN_UUE_NEXT, "IN_UUE_NEXT", "HZ file", FormKind::kUue, false},
    {IN_BINARY, "IN_BINARY", "binary file", FormKind::kPlain, false},
    {IN_UTF8, "IN_UTF8", "UTF-8 file", FormKind::kUtf8, false},
    // The header names a GB18030 text without four-byte codes a GBK file (see header_phrase).
    {IN_GB18030, "IN_GB18030", "GB18030 file", FormKind::kGb18030, false},
    {IN_BIG5, "IN_BIG5", "Big5 file", FormKind::kBig5, false},
    // A run reads the text of a mail's messages, gathered in UTF-8.
    {IN_MAIL, "IN_MAIL", "mail file", FormKind::kUtf8, false},
};

constexpr OutputMode kOutputModes[] = {
    // code, name, short name, extension, phrase, bits, loop, writer, full, plain spaces
    {OUT_UUE_GB, "OUT_UUE_GB", "uue-gb", ".ug0", "uuencoded GB file", false, Loop::kGb, WriterKind::kUue,
     false, true},
    {OUT_GB, "OUT_GB", "gb", ".gb", "GB file", false, Loop::kGb, WriterKind::kPlain, false, false},
    {OUT_UUE_GB_FULL, "OUT_UUE_GB_FULL", "uue-gb-full", ".ug0", "uuencoded GB file", false, Loop::kGb,
     WriterKind::kUue, true, false},
    {OUT_GB_FULL, "OUT_GB_FULL", "gb-full", ".gb", "GB file", false, Loop::kGb, WriterKind::kPlain, true,
     false},
    // The preset of an open span starts a run with none open, as OUT_HZ_ASCII does.
    {OUT_HZ_GB, "OUT_HZ_GB", nullptr, ".hz", "HZ file", true, Loop::kHz, WriterKind::kHzLine, false, false},
    {OUT_HZ_ASCII, "OUT_HZ_ASCII", "hz", ".hz", "HZ file", true, Loop::kHz, WriterKind::kHzLine, false,
     false},
    {OUT_UUENCODE, "OUT_UUENCODE", "uuencode", ".uu0", "uuencoded file", false, Loop::kUuencode,
     WriterKind::kUue, false, false},
    {OUT_UUDECODE, "OUT_UUDECODE", "uudecode", ".dec", nullptr, false, Loop::kUudecode, WriterKind::kRaw,
     false, false},
    // Not ".txt": the UTF-8 form of notes.hz never lands on the notes.txt it may have come from.
    {OUT_UTF8, "OUT_UTF8", "utf8", ".utf8", "UTF-8 file", false, Loop::kGb, WriterKind::kUtf8, false, false},
    {OUT_GB18030, "OUT_GB18030", "gb18030", ".gb18030", "GB18030 file", false, Loop::kGb, WriterKind::kGb18030,
     false, false},
};

}  // namespace

std::span<const InputKind> input_kinds() { return kInputKinds; }
std::span<const OutputMode> output_modes() { return kOutputModes; }

const InputKind& input_kind(std::uint8_t code) {
  for (const InputKind& k : kInputKinds) {
    if (k.code == code) return k;
  }
  return kInputKinds[3];  // read as a later section, named an HZ file
}

const OutputMode* output_mode_named(std::string_view short_name) {
  for (const OutputMode& m : kOutputModes) {
    if (m.short_name != nullptr && m.short_name == short_name) return &m;
  }
  return nullptr;
}

const OutputMode& output_mode(std::uint8_t code) {
  for (const OutputMode& m : kOutputModes) {
    if (m.code == code) return m;
  }
  return kOutputModes[5];
}

}  // namespace yot
