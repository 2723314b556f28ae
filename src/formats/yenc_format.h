// The yEnc keyword lines, in one place: "=ybegin" opens a block with the
// file's size and name, "=ypart" says where a part of a split file lies in
// the whole, "=yend" closes the block with the size and the CRC32 values of
// what it holds. Each parser reads one line's bytes (its line end may stand
// there) and answers nothing when the line does not hold what it must.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace yot {

// Every number on a keyword line lies in 0 to this; a larger one, or one
// that is not all decimal digits, makes the line unreadable.
inline constexpr std::int64_t kYencMaxNumber = INT64_MAX;

struct YencBegin {
  std::optional<std::int64_t> part;   // the part's number, from 1 (split files only)
  std::optional<std::int64_t> total;  // how many parts the file has
  std::optional<std::int64_t> line;   // the encoder's line length (a hint, never a limit)
  std::int64_t size = 0;              // the whole file's size
  std::string name;                   // the rest of the line after "name=", blanks and all
  bool operator==(const YencBegin&) const = default;
};

// Where the part lies in the whole file: offsets from 1, both included.
struct YencPart {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool operator==(const YencPart&) const = default;
};

struct YencEnd {
  std::int64_t size = 0;  // the bytes of the block (of the part, in a split file)
  std::optional<std::int64_t> part;
  std::optional<std::uint32_t> pcrc32;  // the CRC32 of the part
  std::optional<std::uint32_t> crc32;   // the CRC32 of the whole file
  bool operator==(const YencEnd&) const = default;
};

// "=y" opens every keyword line; no data line of a yEnc writer starts so.
constexpr bool is_ykeyword(const std::uint8_t* line, std::size_t len) {
  return len >= 2 && line[0] == 0x3D && line[1] == 'y';
}
// "=ybegin" and a blank (or the line end) start a yEnc block; likewise
// the other two keywords open their lines.
bool is_ybegin(const std::uint8_t* line, std::size_t len);
bool is_ypart(const std::uint8_t* line, std::size_t len);
bool is_yend(const std::uint8_t* line, std::size_t len);

// Fields are "key=value", separated by blanks, in any order; a key this
// system does not know is passed over; a later field wins over an earlier
// one. "=ybegin" needs size and name, the name last; "=ypart" begin and end;
// "=yend" size. CRC32 values are 1 to 8 hexadecimal digits of either case.
std::optional<YencBegin> parse_ybegin(const std::uint8_t* line, std::size_t len);
std::optional<YencPart> parse_ypart(const std::uint8_t* line, std::size_t len);
std::optional<YencEnd> parse_yend(const std::uint8_t* line, std::size_t len);

}  // namespace yot
