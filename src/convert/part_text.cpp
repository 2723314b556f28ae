/*
 * Turns the bytes of one text into UTF-8 and counts what had to be dropped. The charset name,
 * compared in lower case, picks one of four ways: a plain copy, the table transcoder, the HZ
 * decoder or iconv. Each way works in memory and builds its own PartText, so calls share no state
 * in this code.
 */
#include "convert/part_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "convert/transcode.h"
#include "formats/hz_format.h"
#include "platform/in_stream.h"
#include "platform/out_stream.h"
#include "source/char_source.h"
#include "source/exact_hz_decoder.h"

namespace yot {
namespace {

std::string lower(std::string s) {
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

PartText transcoded(const std::string& bytes, Reading reading) {
  InStream in;
  in.open_memory(bytes, false);
  PartText text;
  OutStream out;
  out.create_memory(&text.utf8);
  text.dropped = transcode_to_utf8(in, out, reading);
  out.commit();
  return text;
}

PartText from_hz(const std::string& bytes) {
  InStream in;
  in.open_memory(bytes, false);
  CharSource src;
  ExactHzDecoder hz(in, src.ring, false);
  src.start(in, hz);
  std::string gb;
  // HZ goes in two steps, first to GB bytes, then to UTF-8; both can drop input, so the count is
  // their sum.
  for (int c; (c = src.get_one()) >= 0;) gb += static_cast<char>(c);
  PartText text;
  PlainUtf8 utf8;
  utf8.encode(reinterpret_cast<const std::uint8_t*>(gb.data()), gb.size(), text.utf8);
  utf8.close();
  text.dropped = hz.invalid + utf8.dropped();
  return text;
}

// Any other charset that iconv knows; the bytes as they are where it knows none.
PartText through_iconv(const std::string& bytes, const std::string& charset) {
  PartText text;
  iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    text.utf8 = bytes;
    return text;
  }
  std::string in = bytes;
  char* from = in.data();
  std::size_t left = in.size();
  char block[4096];
  // iconv moves `from` and `left` itself, so a full block (E2BIG) only means another round: 10000
  // ASCII bytes go out as 4096, 4096 and 1808.
  while (left > 0) {
    char* to = block;
    std::size_t room = sizeof block;
    const std::size_t r = ::iconv(cd, &from, &left, &to, &room);
    text.utf8.append(block, static_cast<std::size_t>(to - block));
    // A character cut off by the end of the input also lands here, so the loop still ends.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte that begins no character is dropped and counted.
      ++from;
      --left;
      ++text.dropped;
    }
  }
  ::iconv_close(cd);
  return text;
}

}  // namespace

PartText part_text_in_utf8(const std::string& bytes, const std::string& charset) {
  const std::string name = lower(charset);
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") return {bytes, 0};
  if (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "cp936" || name == "x-gbk" ||
      name == "euc-cn" || name == "x-euc-cn") {
    return transcoded(bytes, Reading::kGb18030);
  }
  if (name == "big5" || name == "cp950" || name == "x-big5" || name == "big-5") return transcoded(bytes, Reading::kBig5);
  if (name == "hz-gb-2312" || name == "hz") return from_hz(bytes);
  // iconv gets the name as declared, not the lower-case copy.
  return through_iconv(bytes, charset);
}

}  // namespace yot
