// Mails and mboxes: what tells that a file is one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace yot {

// The first bytes of a file (a block, up to 64 KiB is plenty) open a mail:
// an mbox "From " line with a sender and a date, or a block of header fields
// up to an empty line that holds From: and one of Date:, Message-ID: or
// MIME-Version:.
bool looks_like_mail(const std::uint8_t* data, std::size_t n);

}  // namespace yot
