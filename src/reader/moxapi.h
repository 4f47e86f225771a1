/* moxapi.h -- the card reader library's functions that VelkDecompose imports

  The reader library (moxapi.dll on Windows, libmoxapi.so on Linux) drives
  the card reader and its security module.  VelkDecompose imports these
  eleven functions at load time; the nine VELK_ pass-through exports of
  VelkDecompose.h mirror the first nine exactly.

  Every function returns a 32-bit status.  144 means success and 159 from
  MOX_StartFindIDCard means that a card was found; every other value is the
  reader library's own.  `port` is the reader's port number, `flag` the
  reader's final flag argument (VelkDecompose always passes 0).
*/

#ifndef VELK_MOXAPI_H
#define VELK_MOXAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define MOX_API
#elif defined(__GNUC__)
#define MOX_API __attribute__((visibility("default")))
#else
#define MOX_API
#endif

/* On 32-bit Windows the reader functions are declared standard call
   (__stdcall), the convention of the stand-in reader. VelkDecompose does
   not rely on it: its calls leave the stack intact under either convention
   (src/platform/foreign_call.hpp). A build of the stand-in may define
   MOX_CALL itself, as the C-convention variant for the tests does. */
#ifndef MOX_CALL
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define MOX_CALL __stdcall
#else
#define MOX_CALL
#endif
#endif

#define MOX_TEXT_SIZE 256         /* text block written by the read functions */
#define MOX_PHOTO_SIZE 1024       /* compressed photo written by the read functions */
#define MOX_FINGERPRINT_SIZE 1024 /* fingerprint data written by MOX_ReadBaseFPMsg */
#define MOX_CARD_INFO_SIZE 8      /* written by MOX_StartFindIDCard, MOX_SelectIDCard */
#define MOX_SAM_ID_SIZE 64        /* NUL-terminated string of MOX_GetSAMIDToStr */

/* Opens and closes the reader on `port`. */
MOX_API int32_t MOX_CALL MOX_OpenPort(int32_t port, int32_t flag);
MOX_API int32_t MOX_CALL MOX_ClosePort(int32_t port, int32_t flag);

/* Queries the port's baud rate into *baud; changes it from currentBaud to
   newBaud. */
MOX_API int32_t MOX_CALL MOX_GetCOMBaud(int32_t port, uint32_t *baud, int32_t flag);
MOX_API int32_t MOX_CALL MOX_SetCOMBaud(int32_t port, uint32_t currentBaud, uint32_t newBaud,
                                        int32_t flag);

/* Resets the security module; queries its state; writes its identity as a
   NUL-terminated string into samId (MOX_SAM_ID_SIZE bytes). */
MOX_API int32_t MOX_CALL MOX_ResetSAM(int32_t port, int32_t flag);
MOX_API int32_t MOX_CALL MOX_GetSAMStatus(int32_t port, int32_t flag);
MOX_API int32_t MOX_CALL MOX_GetSAMIDToStr(int32_t port, char *samId, int32_t flag);

/* Searches for a card (159 when one is present) and selects it (144).  Each
   writes at most MOX_CARD_INFO_SIZE bytes into info. */
MOX_API int32_t MOX_CALL MOX_StartFindIDCard(int32_t port, uint8_t *info, int32_t flag);
MOX_API int32_t MOX_CALL MOX_SelectIDCard(int32_t port, uint8_t *info, int32_t flag);

/* Reads the selected card's text block (MOX_TEXT_SIZE bytes) and
   compressed photo (MOX_PHOTO_SIZE bytes), storing the number of bytes
   written through textLen and photoLen.  MOX_ReadBaseFPMsg also writes the
   fingerprint data (at most MOX_FINGERPRINT_SIZE bytes) and its length. */
MOX_API int32_t MOX_CALL MOX_ReadBaseMsg(int32_t port, uint8_t *text, uint32_t *textLen,
                                         uint8_t *photo, uint32_t *photoLen, int32_t flag);
MOX_API int32_t MOX_CALL MOX_ReadBaseFPMsg(int32_t port, uint8_t *text, uint32_t *textLen,
                                           uint8_t *photo, uint32_t *photoLen, uint8_t *fingerprint,
                                           uint32_t *fingerprintLen, int32_t flag);

#ifdef __cplusplus
}
#endif

#endif /* VELK_MOXAPI_H */
