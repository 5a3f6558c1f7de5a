// The largest body each kind of download accepts. A body that grows past
// its download's limit fails the download like a broken connection, before
// the excess is kept, so a hostile or broken server costs at most the limit
// in memory (and an ad reply at most what its decoded values take, roughly
// twenty to twenty-five times its bytes).
//
// The limits are generous: each is far above what the network sends for
// that kind today.
//
//   kind                                   limit    what it usually is
//   -------------------------------------  -------  ---------------------------
//   ad reply (flex markup included)        1 MiB    a few hundred bytes to ~50 KB
//   click reply                            64 KiB   a redirect URL, under 1 KB
//   developer notice                       64 KiB   one line of text
//   search suggestion list                 64 KiB   ten short strings
//   image (banner, ad icon, action icon,
//          browser button icon)            4 MiB    a PNG of a few KB
//   strings file of one language           1 MiB    a few KB of translations
//   accounting and tracking pixels         64 KiB   a 1x1 GIF or an empty body
#pragma once

#include <cstddef>

namespace zapri::downloadLimit {

inline constexpr size_t adReply = size_t(1) << 20;
inline constexpr size_t clickReply = size_t(64) << 10;
inline constexpr size_t developerNotice = size_t(64) << 10;
inline constexpr size_t suggestionList = size_t(64) << 10;
inline constexpr size_t image = size_t(4) << 20;
inline constexpr size_t stringsFile = size_t(1) << 20;
inline constexpr size_t pixel = size_t(64) << 10;

} // namespace zapri::downloadLimit
