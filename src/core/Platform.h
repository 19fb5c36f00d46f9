#pragma once

// Platform flags fixed at build time. Code tests these flags, never the
// compiler's platform macros, so the platform seams stay easy to find.

#if defined(Q_OS_WIN) || defined(_WIN32)
inline constexpr bool IS_WINDOWS = true;
#else
inline constexpr bool IS_WINDOWS = false;
#endif

#if defined(__linux__)
inline constexpr bool IS_LINUX = true;
#else
inline constexpr bool IS_LINUX = false;
#endif

#if defined(__APPLE__)
inline constexpr bool IS_MAC = true;
#else
inline constexpr bool IS_MAC = false;
#endif
