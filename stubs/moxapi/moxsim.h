/* moxsim.h -- the simulated card reader: its status values and the control
  interface that tests and tools use to set it up.

  The simulated reader is a stand-in for the card reader's interface
  library.  It implements every function of moxapi.h and is built as
  libmoxapi.so (Linux) or moxapi.dll (Windows), so an application can be
  built and tested against it with no reader attached.

  Behaviour
    Ports 1 to 16 (serial) and 1001 to 1016 (USB) are served; 1001 is the
    usual port of a desktop reader.  The environment variable MOXSIM_PORT
    (a decimal number, read at first use and by moxsim_reset) plugs the
    reader into that one port instead: every other port then answers
    MOXSIM_ERR_PORT_INVALID to every function, MOX_OpenPort included, as
    if nothing were there.  A number that is no served port leaves the
    reader on none of them.  Unset, every port is served.

    A port must be opened before anything else is done on it, and is held
    by the process that opened it until it closes it (or ends), as a real
    reader is held by one program: opening it again answers
    MOXSIM_ERR_PORT_BUSY, in this process or in another that shares the
    reader.  Processes share one reader when they share its control file
    (below): the one MOXSIM_CONTROL names, or the user's own once it exists;
    a process without one has a reader of its own.  A port's baud rate
    starts at 115200 and may be set to 9600, 19200, 38400, 57600 or 115200;
    closing the port keeps it.  There is one simulated card,
    present unless removed, shared by all ports: MOX_StartFindIDCard
    reports MOXSIM_CARD_FOUND (159), MOX_SelectIDCard then MOXSIM_OK (144),
    and only a selected card can be read.  Removing the card or closing the
    port forgets the selection.  MOX_SelectIDCard writes the card's serial:
    8 bytes derived from everything the card holds, none of them zero, so
    each card file has its own, the same on every load; a reader of the
    kinds that cannot tell cards apart is set with moxsim_set_serials.

    The card is the one in the card file named by the environment variable
    MOXSIM_CARD, read when the library is first used; without it a built-in
    sample card.  A card file that cannot be read or parsed is reported once
    on stderr (file and line) and every function then returns
    MOXSIM_ERR_CARD_FILE, until a card is set or loaded: the simulated
    reader never serves a half-built card.  stubs/moxapi/CARD_FILES.md
    describes card files.

  Tests of another process (a service using the reader) reach it through
  two files:
    MOXSIM_CALL_LOG  every reader call appends "<function> port=<n>
                     thread=<id>" (MOX_OpenPort, MOX_StartFindIDCard, ...);
                     off unless set.
    MOXSIM_CONTROL   the control file; unset, the user's own once it
                     exists (velk-sim writes it):
                     $XDG_RUNTIME_DIR/moxsim-control, else
                     ~/.moxsim-control (Windows: %LOCALAPPDATA%\moxsim-control);
                     set empty, none.  Read before every reader call; when
                     its text changed, the reader takes on the state it
                     describes, one `key = value` a line ('#' starts a
                     comment):
                       card = present | absent
                       card_file = PATH        loaded when PATH changes
                       card_serial = per_card | same | none
                                               what MOX_SelectIDCard writes
                                               (moxsim_set_serials)
                       port = N                the reader moves to port N
                                               alone (as MOXSIM_PORT does)
                       MOX_ReadBaseMsg = 65    forces that function's result
                     A function not named is not forced, and without `port`
                     the reader sits where MOXSIM_PORT puts it; a missing
                     file is an empty one.  When the reader moves, every
                     port starts afresh: closed, no card selected.  A line
                     it cannot use ends the process.
                     velk-sim (stubs/velk-sim/) writes it for people.

  All functions are safe to call from several threads at once.
*/

#ifndef VELK_MOXSIM_H
#define VELK_MOXSIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define MOXSIM_API __declspec(dllexport)
#elif defined(__GNUC__)
#define MOXSIM_API __attribute__((visibility("default")))
#else
#define MOXSIM_API
#endif

/* Status values of the simulated reader. */
#define MOXSIM_OK 144              /* success */
#define MOXSIM_CARD_FOUND 159      /* MOX_StartFindIDCard: a card is present */
#define MOXSIM_ERR_PORT_INVALID 1  /* port number not served */
#define MOXSIM_ERR_PORT_NOT_OPEN 2 /* port not opened */
#define MOXSIM_ERR_PORT_BUSY 3     /* MOX_OpenPort: port already open, here or elsewhere */
#define MOXSIM_ERR_BAUD_INVALID 4  /* baud rate not supported, or current rate wrong */
#define MOXSIM_ERR_NULL_BUFFER 5   /* a buffer the reader must write is null */
#define MOXSIM_ERR_CARD_FILE 6     /* the card file named by MOXSIM_CARD is unusable */
#define MOXSIM_ERR_NOT_SELECTED 65 /* read without a selected card */
#define MOXSIM_NO_CARD 128         /* MOX_StartFindIDCard: no card present */
#define MOXSIM_ERR_NOT_FOUND 129   /* MOX_SelectIDCard without a card found */
/* What every function answers when the reader is unplugged; the simulated
   reader gives it when told to (velk-sim fail 4099). */
#define MOXSIM_ERR_NO_READER 4099

#define MOXSIM_DEFAULT_PORT 1001
#define MOXSIM_DEFAULT_BAUD 115200u

/* The reader functions, for forcing results and reading call records. */
typedef enum MoxsimFunction {
    MOXSIM_OPEN_PORT,
    MOXSIM_CLOSE_PORT,
    MOXSIM_GET_COM_BAUD,
    MOXSIM_SET_COM_BAUD,
    MOXSIM_RESET_SAM,
    MOXSIM_GET_SAM_STATUS,
    MOXSIM_GET_SAM_ID_TO_STR,
    MOXSIM_START_FIND_ID_CARD,
    MOXSIM_SELECT_ID_CARD,
    MOXSIM_READ_BASE_MSG,
    MOXSIM_READ_BASE_FP_MSG,
    MOXSIM_FUNCTION_COUNT
} MoxsimFunction;

/* The arguments of the last call of a function, as received.  Integer
   arguments go into `port`, `flag` and `values` in the order of the
   function's declaration (MOX_SetCOMBaud: values[0] currentBaud, values[1]
   newBaud); pointer arguments into `pointers` in their order. */
typedef struct MoxsimCall {
    int32_t port;
    int32_t flag;
    uint32_t values[2];
    const void *pointers[6];
} MoxsimCall;

/* Says that this reader library is the simulated one: returns 1.  A real
   reader library has no such function, so that a program which loads the
   reader library (velk-serve, velk-doctor) looks it up by this name to
   warn that no real card is read. */
#define MOXSIM_SIMULATED_FUNCTION "moxsim_simulated"
MOXSIM_API int32_t moxsim_simulated(void);

/* Back to the state of a fresh load: all ports closed at 115200 baud, no
   forced results, no write limits, counters and call records cleared, each
   card its own serial, and the card of MOXSIM_CARD (or the built-in sample
   card) present. */
MOXSIM_API void moxsim_reset(void);

/* Replaces the card: text is 256 bytes, photo 1024 bytes (either null for
   all zero bytes), fingerprint fingerprintLen bytes (at most 1024, more is
   cut; null with 0 for none). The card is present afterwards and not
   selected. */
MOXSIM_API void moxsim_set_card(const uint8_t *text, const uint8_t *photo,
                                const uint8_t *fingerprint, uint32_t fingerprintLen);

/* Loads a card file; returns MOXSIM_OK, or MOXSIM_ERR_CARD_FILE after one
   line on stderr naming the file and line.  On failure the card in place
   is kept. */
MOXSIM_API int32_t moxsim_load_card_file(const char *path);

/* Puts the card on the reader (present != 0) or takes it away. */
MOXSIM_API void moxsim_set_card_present(int present);

/* What MOX_SelectIDCard writes into its 8 bytes, as readers differ. */
typedef enum MoxsimSerials {
    MOXSIM_SERIALS_PER_CARD, /* the card's own serial (the default) */
    MOXSIM_SERIALS_SAME,     /* the same 8 bytes for every card */
    MOXSIM_SERIALS_NONE      /* nothing: the buffer is left as it was */
} MoxsimSerials;

/* Sets the kind until moxsim_reset or a control file says otherwise; a
   value outside the enumeration is ignored. */
MOXSIM_API void moxsim_set_serials(MoxsimSerials serials);

/* Makes `function` return `status` without doing anything else, until
   moxsim_clear_forced_status. */
MOXSIM_API void moxsim_force_status(MoxsimFunction function, int32_t status);
MOXSIM_API void moxsim_clear_forced_status(MoxsimFunction function);

/* Makes the read functions write at most this many bytes of the text,
   photo and fingerprint data (and report those lengths); larger values
   than the data mean no limit. */
MOXSIM_API void moxsim_set_write_limits(uint32_t textBytes, uint32_t photoBytes,
                                        uint32_t fingerprintBytes);

/* How often `function` was called since the last reset, and the arguments
   of its last call (returns 0 and leaves *call alone if never called). */
MOXSIM_API uint32_t moxsim_call_count(MoxsimFunction function);
MOXSIM_API int moxsim_last_call(MoxsimFunction function, MoxsimCall *call);

#ifdef __cplusplus
}
#endif

#endif /* VELK_MOXSIM_H */
