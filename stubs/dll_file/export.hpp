// Marks the one function a photo decoder library exports, and its calling
// convention.
#ifndef VELK_STUBS_DLL_FILE_EXPORT_HPP
#define VELK_STUBS_DLL_FILE_EXPORT_HPP

#if defined(_WIN32)
#define VELK_DECODER_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VELK_DECODER_EXPORT __attribute__((visibility("default")))
#else
#define VELK_DECODER_EXPORT
#endif

// The decoder's calling convention: standard call on 32-bit Windows. The
// C-convention build for the tests defines VELK_DECODER_CALL itself.
#ifndef VELK_DECODER_CALL
#if defined(_WIN32) && defined(__i386__)
#define VELK_DECODER_CALL __stdcall
#else
#define VELK_DECODER_CALL
#endif
#endif

#endif
