#pragma once

// The FBI page's defaults, declared once: what a fresh settings file shows,
// what a box that holds no number reads as, and what the install logic
// starts from.
namespace Install {

inline constexpr int DefaultSocketPort = 5000;
inline constexpr int DefaultHttpPort = 8080;
inline constexpr int DefaultBufferSizeKiB = 256;

} // namespace Install
