package org.velkdecompose;

import com.sun.jna.Library;
import com.sun.jna.ptr.IntByReference;

/** The library's twelve exports, as JNA calls them. Unsigned 32-bit values travel as int. */
interface VelkNative extends Library {
    int cardInfoDecode(byte[] text, byte[] record);

    int VELK_OpenPort(int port, int flag);

    int VELK_ClosePort(int port, int flag);

    int VELK_GetCOMBaud(int port, IntByReference baud, int flag);

    int VELK_SetCOMBaud(int port, int currentBaud, int newBaud, int flag);

    int VELK_ResetSAM(int port, int flag);

    int VELK_GetSAMStatus(int port, int flag);

    int VELK_GetSAMIDToStr(int port, byte[] samId, int flag);

    int VELK_StartFindIDCard(int port, byte[] info, int flag);

    int VELK_SelectIDCard(int port, byte[] info, int flag);

    int VELK_FindIDCard(int port);

    int VELK_ReadIDCard(int port, byte[] record, byte[] photoBmp, IntByReference photoBmpLen,
            byte[] fingerprint, IntByReference fingerprintLen, int mode);
}
