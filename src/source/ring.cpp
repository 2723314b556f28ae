/*
 * Unrolls the ring into a larger one, oldest slot first, and copies blocks in, split where the
 * ring ends.
 */
#include "source/ring.h"

#include <algorithm>
#include <cstring>

namespace yot {

void Ring::grow(std::size_t need) {
  std::size_t cap = base.size();
  std::size_t new_cap = cap;
  while (new_cap < need) new_cap *= 2;
  std::size_t t = top % cap;
  // Both marks may rest at cap, hence the modulo: top 10 and current 4090 of 4096 leave 16
  // pending, so current becomes 4080.
  std::size_t pending = (t + cap - current % cap) % cap;
  std::vector<std::uint8_t> bigger(new_cap, 0);
  // Oldest slot first, so the newest character lands just before the new top.
  for (std::size_t i = 0; i < cap; ++i) bigger[i] = base[(t + i) % cap];
  base.swap(bigger);
  if (!wide.empty()) {
    std::vector<std::uint32_t> wider(new_cap, 0);
    for (std::size_t i = 0; i < cap; ++i) wider[i] = wide[(t + i) % cap];
    wide.swap(wider);
  }
  top = cap;
  current = cap - pending;
}

void Ring::put_many(const std::uint8_t* q, std::size_t n) {
  while (n > 0) {
    // Without this wrap k would be 0 and the loop endless.
    if (top == base.size()) top = 0;
    const std::size_t k = std::min(n, base.size() - top);
    std::memcpy(base.data() + top, q, k);
    top += k;
    q += k;
    n -= k;
  }
}

}  // namespace yot
