// yEnc parts, each decoded and checked by its size and CRC32, a split file's
// parts in their order into one output, whole or (as cut data are) kept only
// where no file had its name.
#include <cinttypes>
#include <cstdio>

#include "classify/archive_scan.h"
#include "common/failure.h"
#include "driver/archive.h"
#include "driver/program.h"
#include "formats/uue_format.h"
#include "formats/yenc_format.h"
#include "kernels/crc32.h"
#include "platform/os_error.h"
#include "source/yenc_decoder.h"

namespace yot {
namespace {

// Both sums print as eight hex digits with leading zeros, so 1A2B reads 00001A2B; the longest
// result fits well within the 64 bytes.
std::string bad_crc(const std::string& name, std::uint32_t got, std::uint32_t expected) {
  char text[64];
  std::snprintf(text, sizeof text, ": CRC32 %08" PRIx32 ", expected %08" PRIx32 ".\n", got, expected);
  return "Bad data in " + shown(name) + text;
}

std::optional<YencBegin> begin_of(const YencAt& at) {
  return parse_ybegin(reinterpret_cast<const std::uint8_t*>(at.line.data()), at.line.size());
}

}  // namespace

// The yEnc files of the scan: a file that is not split alone, the parts of a split one by their numbers.
void add_yenc(const ArchiveScan& scan, std::vector<ArchiveUnit>& units) {
  // The value is an index into `units`, not a pointer, because push_back may move the elements.
  // With the total in the key, two sets of one name but different totals stay apart.
  std::map<std::pair<std::string, std::int64_t>, std::size_t> split;  // name and total: its unit
  for (const YencAt& at : scan.yenc) {
    const auto begin = begin_of(at);
    ArchiveUnit unit;
    // A begin line that does not parse also gets a unit of its own, so its data still reach
    // convert_yenc.
    if (!begin || !begin->part) {
      unit.yenc.push_back(at);
      unit.set_name = begin ? begin->name : std::string();
      units.push_back(std::move(unit));
      continue;
    }
    const auto key = std::make_pair(begin->name, begin->total.value_or(0));
    auto [it, fresh] = split.try_emplace(key, units.size());
    if (fresh) {
      unit.set_name = begin->name;
      // A total above 1000000 is cut to it, which limits the walk over part numbers below; 0
      // stands for a header without a total.
      unit.total = static_cast<unsigned>(std::min<std::int64_t>(begin->total.value_or(0), 1000000));
      units.push_back(std::move(unit));
    }
    ArchiveUnit& u = units[it->second];
    const auto number = static_cast<unsigned>(std::min<std::int64_t>(*begin->part, 1000000));
    // The first copy of a part in scan order is kept, and later ones with the same number are
    // ignored.
    if (u.yenc_parts.count(number) == 0) u.yenc_parts.emplace(number, at);
  }
  for (auto& [key, index] : split) {
    ArchiveUnit& u = units[index];
    // Without a total the highest number found serves as one, so parts lacking after it go
    // unnoticed. Each unit in `split` has at least one part, so rbegin() is valid.
    const unsigned total = u.total != 0 ? u.total : u.yenc_parts.rbegin()->first;
    u.total = total;
    for (unsigned n = 1; n <= total && u.missing == 0; ++n) {
      if (u.yenc_parts.count(n) == 0) u.missing = n;
    }
    // Only the parts before the first gap are decoded, in ascending order. With a total of 5 and
    // parts 1, 2 and 4, `missing` is 3 and `yenc` gets 1 and 2.
    for (const auto& [number, at] : u.yenc_parts) {
      if (number <= total && (u.missing == 0 || number < u.missing)) u.yenc.push_back(at);
    }
  }
}

std::string yenc_file_name(const std::string& in_name, const std::string& set_name) {
  const auto name = begin_file_name(set_name);
  return name ? *name : name_stem(in_name) + ".dec";
}

// Decodes the parts of one unit, one after another, into a single output. Returns 0 when every
// check agrees and 1 after a message; input that cannot be read or output that cannot be committed
// throws Failure.
int Program::convert_yenc(const ArchiveUnit& unit) {
  std::string path;
  if (archive_->typed_file) {
    path = typed_out_;
  } else {
    const std::string beside = beside_input();
    const std::string folder = archive_->dir.empty() ? beside.substr(0, name_position(beside)) : archive_->dir + "/";
    out_name = folder + yenc_file_name(in_name, unit.set_name);
    claim_name();
    path = out_name;
  }
  const std::string missing = unit.missing == 0 ? std::string()
                              : "Missing part " + std::to_string(unit.missing) + " of " + std::to_string(unit.total) +
                                    " of " + shown(unit.set_name) + ".\n";
  // This happens when part 1 itself is missing: no output is created.
  if (unit.yenc.empty()) {
    *msg_ << missing;
    return 1;
  }
  if (files_->same_file(in_name, path)) {
    *msg_ << format_message("Output file is the input file", path);
    return 1;
  }
  // Asked before create_out, so that the answer concerns a file that was there earlier.
  const bool replaces = files_->exists(path);
  OutStream out;
  if (!files_->create_out(path, out, archive_->typed_file ? OutName::kTyped : OutName::kDerived)) {
    *msg_ << format_message("Fail to create output file", path);
    err_ << reason_line(path, out.os_error());
    return 1;
  }
  // `crc` and `written` run on across all parts, while each decoder checks only its own part.
  std::uint32_t crc = 0;
  std::int64_t written = 0;
  int status = 0;
  std::optional<std::uint32_t> whole_crc;
  std::int64_t size = 0;
  for (const YencAt& at : unit.yenc) {
    InStream in;
    if (!files_->open_in(at.file, false, in) || !in.seek(at.at)) {
      throw Failure{format_message("Fail to read file", at.file), 1, reason_line(at.file, in.os_error())};
    }
    // A part's first byte is counted from 1: after 100 bytes written, the next part must begin at
    // 101.
    const std::int64_t before = written;
    YencDecoder decoder(in, [&](const std::uint8_t* p, std::size_t n) {
      out.write(p, n);
      crc = kernels::crc32(crc, p, n);
      written += static_cast<std::int64_t>(n);
      return true;
    });
    const YencResult r = decoder.decode();
    if (r.read_error) throw Failure{format_message("Fail to read file", at.file), 1, reason_line(at.file, in.os_error())};
    // The size and the whole-file CRC32 come from the last part that gives them, for the checks
    // after the loop.
    size = r.size;
    if (r.crc32) whole_crc = r.crc32;
    const bool split = r.part.has_value();
    if (r.missing_end) {
      *msg_ << format_message("Missing end of yEnc data", at.file);
      status = 1;
    } else if (r.crc_mismatch) {
      // A split part is measured by its own pcrc32 first, a single file by crc32; the other field
      // is the fallback.
      const auto expected = split ? r.pcrc32.value_or(r.crc32.value_or(0)) : r.crc32.value_or(r.pcrc32.value_or(0));
      *msg_ << bad_crc(at.file, r.crc, expected);
      status = 1;
    } else if (r.size_mismatch || r.bad_header || r.bad_trailer || (split && r.begin && *r.begin != before + 1)) {
      *msg_ << "Bad data in " << shown(at.file) << ": " << r.decoded << " bytes"
            << (r.begin ? " from byte " + std::to_string(*r.begin) : std::string()) << ", not as its yEnc lines say.\n";
      status = 1;
    }
  }
  // The whole is compared only when every part passed and none is missing, since otherwise a
  // mismatch is certain or already reported. A single part had its CRC32 checked by its decoder.
  if (status == 0 && unit.missing == 0) {
    if (unit.yenc.size() > 1 && whole_crc && crc != *whole_crc) {
      *msg_ << bad_crc(in_name, crc, *whole_crc);
      status = 1;
    } else if (written != size) {
      *msg_ << "Bad data in " << shown(in_name) << ": " << written << " bytes, expected " << size << ".\n";
      status = 1;
    }
  }
  if (!missing.empty()) {
    *msg_ << missing;
    status = 1;
  }
  // Damaged output never replaces an existing file. Where there was none, it is committed below
  // and the status stays 1.
  if (status != 0 && replaces) {
    out.discard();
    return status;
  }
  if (!out.commit()) {
    throw Failure{format_message("Fail to write output file", path), 1, reason_line(path, out.os_error())};
  }
  // Standard output is not listed among the files written.
  if (!files_->is_stdout(path)) {
    archive_->written.push_back(shown(path) + archive_->renamed);
    if (report != nullptr) report->outputs.push_back(path);
  }
  return status;
}

}  // namespace yot
