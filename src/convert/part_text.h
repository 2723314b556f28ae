// The text of a mail part in UTF-8, read by the charset it declares: GB2312
// and GBK as GB18030 (their superset in practice), Big5 as code page 950, HZ
// through our own HZ reader, UTF-8 and US-ASCII as they are, any other
// charset through iconv. The run then converts it as any UTF-8 text.
#pragma once
#include <string>

namespace yot {

struct PartText {
  std::string utf8;
  unsigned long dropped = 0;  // bytes that began no character of the charset
};

PartText part_text_in_utf8(const std::string& bytes, const std::string& charset);

}  // namespace yot
