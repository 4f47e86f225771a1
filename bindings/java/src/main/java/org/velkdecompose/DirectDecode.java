package org.velkdecompose;

import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;

/**
 * The decoder called through JNA's direct mapping, several times faster than an interface call.
 * A class binds to one library only: the first one loaded in the process. Any other library
 * loaded later decodes through the interface.
 */
final class DirectDecode {
    private static NativeLibrary bound;

    private DirectDecode() {}

    /** Binds to {@code library} unless bound to another already; whether calls reach it. */
    static synchronized boolean bind(NativeLibrary library) {
        if (bound == null) {
            Native.register(DirectDecode.class, library);
            bound = library;
        }
        return bound == library;
    }

    static native int cardInfoDecode(byte[] text, byte[] record);
}
