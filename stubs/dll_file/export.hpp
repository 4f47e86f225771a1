// Marks the one function a photo decoder library exports.
#ifndef VELK_STUBS_DLL_FILE_EXPORT_HPP
#define VELK_STUBS_DLL_FILE_EXPORT_HPP

#if defined(_WIN32)
#define VELK_DECODER_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VELK_DECODER_EXPORT __attribute__((visibility("default")))
#else
#define VELK_DECODER_EXPORT
#endif

#endif
