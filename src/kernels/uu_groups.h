// Groups of uuencoded lines: 4 characters for 3 bytes, decoded and encoded
// a line at a time.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/uu_chars.h"
#include "kernels/simd.h"

namespace yot::kernels {

namespace scalar {

// `groups` groups at p into q, 3 bytes a group; false when one of their
// characters cannot lie inside a line (q then holds garbage).
inline bool decode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
  std::uint32_t marked = 0;
  for (; groups > 0; --groups, p += 4, q += 3) marked |= decode_group(p, q);
  return marked == 0;
}

// The characters of the groups of 3 bytes at p, `groups` of them, into c.
inline void encode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* c) {
  for (; groups > 0; --groups, p += 3, c += 4) out_four(p, c);
}

}  // namespace scalar

#if YOT_KERNELS_WIDE
namespace wide {

constexpr std::uint64_t kEach = 0x0101010101010101;

// The bytes at p as one number, the first lowest (one load on most machines).
template <typename T>
T load_low_first(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
  return v;
}

// The 4 bytes of v at q, the lowest first.
inline void store_low_first(std::uint32_t v, std::uint8_t* q) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(q, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) q[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// v with its bytes in the opposite order (one instruction on most machines).
constexpr std::uint64_t reversed(std::uint64_t v) {
#if defined(__GNUC__)
  return __builtin_bswap64(v);
#else
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
  return r;
#endif
}

// Nonzero unless every character of v lies in 0x20-0x60, where DEC is the
// character minus 0x20 with the grave accent's 0x40 cut to 0: 6-bit values.
constexpr std::uint64_t outside_standard(std::uint64_t v) {
  // Where no byte has its high bit, no sum carries into the next byte.
  return (v | (v + 0x1F * kEach) | ~(v + 0x60 * kEach)) & (0x80 * kEach);
}

// The two groups of standard characters in v (the first lowest) as two
// numbers of 3 bytes, the first byte highest, the first group's in the high half.
constexpr std::uint64_t join_two(std::uint64_t v) {
  const std::uint64_t d = (v - 0x20 * kEach) & (0x3F * kEach);
  const std::uint64_t pairs = ((d & 0x003F003F003F003F) << 6) | ((d >> 8) & 0x003F003F003F003F);
  const std::uint64_t groups = ((pairs & 0x00000FFF00000FFF) << 12) | ((pairs >> 16) & 0x00000FFF00000FFF);
  return (groups << 32) | (groups >> 32);
}

// Two groups of standard characters at p into their 6 bytes at q and one
// byte past them; nonzero when a character is not standard.
inline std::uint64_t decode_two(const std::uint8_t* p, std::uint8_t* q) {
  const std::uint64_t v = load_low_first<std::uint64_t>(p);
  // Reversed, each group's bytes come first in their half, after one byte 0.
  const std::uint64_t out = reversed(join_two(v)) >> 8;
  store_low_first(static_cast<std::uint32_t>(out), q);
  store_low_first(static_cast<std::uint32_t>(out >> 32), q + 3);
  return outside_standard(v);
}

// The groups of a line written with the standard characters only into q and
// one byte past them; false (q then holds garbage) when another character occurs.
inline bool decode_standard(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
  std::uint64_t outside = 0;
  for (; groups >= 2; groups -= 2, p += 8, q += 6) outside |= decode_two(p, q);
  if (groups == 1) {
    const std::uint64_t v = load_low_first<std::uint32_t>(p) | (0x60 * kEach << 32);
    store_low_first(static_cast<std::uint32_t>(reversed(join_two(v)) >> 8), q);
    outside |= outside_standard(v);
  }
  return outside == 0;
}

// The same as scalar::decode_groups, and one byte past the groups may be
// written: the standard characters a step of two groups, the rest group by group.
inline bool decode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
  return decode_standard(p, groups, q) || scalar::decode_groups(p, groups, q);
}

// The eight characters of the two groups of 3 bytes at p, into c (8 bytes
// are read at p).
inline void out_eight(const std::uint8_t* p, std::uint8_t* c) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = reversed(v);
  // The first byte highest: the 48 bits of the two groups at the top.
  for (int i = 0; i < 8; ++i) c[i] = kEnc[(v >> (58 - 6 * i)) & 0x3F];
}

// The same as scalar::encode_groups, two groups a step while eight bytes
// of them are left to read.
inline void encode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* c) {
  for (; groups >= 3; groups -= 2, p += 6, c += 8) out_eight(p, c);
  scalar::encode_groups(p, groups, c);
}

}  // namespace wide
#endif

inline bool decode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
#if YOT_KERNELS_WIDE
  return wide::decode_groups(p, groups, q);
#else
  return scalar::decode_groups(p, groups, q);
#endif
}

inline void encode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* c) {
#if YOT_KERNELS_WIDE
  wide::encode_groups(p, groups, c);
#else
  scalar::encode_groups(p, groups, c);
#endif
}

}  // namespace yot::kernels
