package org.velkdecompose;

import com.sun.jna.Library;
import com.sun.jna.Pointer;

/**
 * The functions of the card core, VelkCard (VelkCard.h), that the binding calls. Records are
 * passed as their 1072 bytes, the core's small structs of {@code int32_t} as {@code int[]}, text
 * as UTF-8 (the library is loaded with that string encoding). Every buffer the core writes is
 * one it promises is large enough, so {@code outNeeded} is left null.
 */
interface VelkCardNative extends Library {
    String velk_card_version();

    String velk_card_status_text(int status);

    String velk_card_kind_name(int kind, int language);

    String velk_card_field_label(int kind, String key, int language);

    int velk_card_date(byte[] record, int which, int[] date);

    int velk_card_validity(byte[] record, int today, int[] validity);

    int velk_card_verdict(byte[] record, int today, int[] verdict);

    int velk_card_checks_text(byte[] record, int today, byte[] out, SizeT outSize, Pointer outNeeded);

    int velk_card_check_items(String items, byte[] problem, SizeT problemSize, Pointer problemNeeded);

    int velk_card_mask_text(int style, String text, byte[] out, SizeT outSize, Pointer outNeeded);

    int velk_card_set_field(byte[] record, String key, String text);

    int velk_card_json(byte[] record, int status, int today, String items, int mask, int format, byte[] out,
            SizeT outSize, Pointer outNeeded);

    /** C's {@code size_t}: 8 bytes on a 64-bit platform, 4 on a 32-bit one. */
    final class SizeT extends com.sun.jna.IntegerType {
        private static final long serialVersionUID = 1L;

        /** For JNA, which makes its own instances. */
        public SizeT() {
            this(0);
        }

        SizeT(long value) {
            super(com.sun.jna.Native.SIZE_T_SIZE, value, true);
        }
    }
}
