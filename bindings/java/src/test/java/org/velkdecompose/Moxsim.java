package org.velkdecompose;

import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.ptr.IntByReference;

/** The simulated reader's control interface, and the reader functions the tests call directly. */
interface Moxsim extends Library {
    int OPEN_PORT = 0;
    int CLOSE_PORT = 1;
    int GET_COM_BAUD = 2;
    int SET_COM_BAUD = 3;
    int RESET_SAM = 4;
    int GET_SAM_STATUS = 5;
    int GET_SAM_ID_TO_STR = 6;
    int START_FIND_ID_CARD = 7;
    int SELECT_ID_CARD = 8;
    int READ_BASE_MSG = 9;
    int READ_BASE_FP_MSG = 10;
    int FUNCTION_COUNT = 11;

    int CARD_FOUND = 159;
    int OK = 144;
    int PORT = 1001;

    void moxsim_reset();

    void moxsim_set_card(byte[] text, byte[] photo, byte[] fingerprint, int fingerprintLen);

    int moxsim_load_card_file(String path);

    void moxsim_set_card_present(int present);

    void moxsim_force_status(int function, int status);

    void moxsim_clear_forced_status(int function);

    int moxsim_call_count(int function);

    int MOX_OpenPort(int port, int flag);

    int MOX_ClosePort(int port, int flag);

    int MOX_StartFindIDCard(int port, byte[] info, int flag);

    int MOX_SelectIDCard(int port, byte[] info, int flag);

    int MOX_ReadBaseMsg(int port, byte[] text, IntByReference textLen, byte[] photo, IntByReference photoLen,
            int flag);

    /** The simulated reader in {@code library}, the very one the library next to it uses. */
    static Moxsim load(java.nio.file.Path library) {
        return Native.load(library.toAbsolutePath().toString(), Moxsim.class);
    }

    /** The text block and packed photo the reader serves for its card, read as the library reads them. */
    default byte[][] servedCard() {
        byte[] info = new byte[8];
        byte[] text = new byte[256];
        byte[] photo = new byte[1024];
        expect(OK, MOX_OpenPort(PORT, 0));
        try {
            expect(CARD_FOUND, MOX_StartFindIDCard(PORT, info, 0));
            expect(OK, MOX_SelectIDCard(PORT, info, 0));
            expect(OK, MOX_ReadBaseMsg(PORT, text, new IntByReference(), photo, new IntByReference(), 0));
        } finally {
            MOX_ClosePort(PORT, 0);
        }
        return new byte[][] {text, photo};
    }

    private static void expect(int wanted, int status) {
        if (status != wanted) {
            throw new IllegalStateException("simulated reader returned " + status + ", not " + wanted);
        }
    }
}
