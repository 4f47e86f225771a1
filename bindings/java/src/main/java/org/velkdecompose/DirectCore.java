package org.velkdecompose;

import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;

/**
 * The card core's calls made for every card, through JNA's direct mapping: an interface call
 * copies and converts each argument through reflection, which cost more than the core's own work.
 * A class binds to one library only, the first core loaded in the process; another one loaded
 * later, and 32-bit Windows, whose exports take the standard call convention, are called through
 * the interface ({@link VelkCardNative}).
 */
final class DirectCore {
    private static NativeLibrary bound;

    private DirectCore() {}

    /** Binds to {@code library} unless bound to another already; whether calls reach it. */
    static synchronized boolean bind(NativeLibrary library) {
        if (Platform.isWindows() && !Platform.is64Bit()) {
            return false;
        }
        if (bound == null) {
            Native.register(DirectCore.class, library);
            bound = library;
        }
        return bound == library;
    }

    static native int velk_card_date(byte[] record, int which, int[] date);

    static native int velk_card_validity(byte[] record, int today, int[] validity);

    static native int velk_card_verdict(byte[] record, int today, int[] verdict);

    static native int velk_card_checks_text(byte[] record, int today, byte[] out, VelkCardNative.SizeT outSize,
            Pointer outNeeded);

    static native int velk_card_json(byte[] record, int status, int today, String items, int mask, int format,
            byte[] out, VelkCardNative.SizeT outSize, Pointer outNeeded);
}
