package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Duration;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The reader object: its port is closed on every path, and no card is an answer, not a failure. */
class ReaderTest {
    private Moxsim moxsim;
    private VelkDecompose velk;

    @BeforeEach
    void freshReader() {
        moxsim = TestBuild.freshReader();
        velk = TestBuild.velk();
    }

    @Test
    void noCardIsFalse() {
        moxsim.moxsim_set_card_present(0);
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertFalse(reader.findCard());
            moxsim.moxsim_set_card_present(1);
            assertTrue(reader.findCard());
        }
    }

    @Test
    void cardGoneBeforeSelectionIsFalse() {
        moxsim.moxsim_force_status(Moxsim.SELECT_ID_CARD, Status.NO_CARD_TO_SELECT);
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertFalse(reader.findCard());
        }
    }

    @Test
    void waitingGivesUpWhenNoCardComes() throws Exception {
        moxsim.moxsim_set_card_present(0);
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertFalse(reader.waitForCard(Duration.ofMillis(600)));
            assertTrue(moxsim.moxsim_call_count(Moxsim.START_FIND_ID_CARD) >= 2);
        }
    }

    @Test
    void waitingEndsWhenACardComes() throws Exception {
        moxsim.moxsim_set_card_present(0);
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            Thread putCard = new Thread(() -> {
                sleep(150);
                moxsim.moxsim_set_card_present(1);
            });
            putCard.start();
            assertTrue(reader.waitForCard(Duration.ofSeconds(30)));
            putCard.join();
            assertEquals(CardKind.RESIDENT_ID, reader.read().kind());
        }
    }

    @Test
    void thePortIsClosedAfterAnExceptionInsideTheBlock() {
        moxsim.moxsim_force_status(Moxsim.READ_BASE_MSG, 65);
        assertThrows(VelkException.class, () -> {
            try (CardReader reader = velk.openReader(Moxsim.PORT)) {
                reader.findCard();
                reader.read();
            }
        });
        assertEquals(1, moxsim.moxsim_call_count(Moxsim.CLOSE_PORT));
        moxsim.moxsim_clear_forced_status(Moxsim.READ_BASE_MSG);
        // Still open, the port would refuse a second opening with "port already open".
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
        }
    }

    @Test
    void thePortIsClosedAfterAnyExceptionOfTheApplication() {
        assertThrows(IllegalStateException.class, () -> {
            try (CardReader reader = velk.openReader(Moxsim.PORT)) {
                throw new IllegalStateException("the application's own failure");
            }
        });
        assertEquals(1, moxsim.moxsim_call_count(Moxsim.CLOSE_PORT));
    }

    @Test
    void aClosedReaderRefusesWorkAndClosesOnce() {
        CardReader reader = velk.openReader(Moxsim.PORT);
        reader.close();
        reader.close();
        assertEquals(1, moxsim.moxsim_call_count(Moxsim.CLOSE_PORT));
        assertThrows(IllegalStateException.class, reader::findCard);
        assertThrows(IllegalStateException.class, reader::read);
    }

    @Test
    void baudRateAndSecurityModule() {
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertEquals(115200L, reader.baudRate());
            reader.setBaudRate(9600);
            assertEquals(9600L, reader.baudRate());
            VelkException refused = assertThrows(VelkException.class, () -> reader.setBaudRate(12345));
            assertEquals(Step.SET_BAUD_RATE, refused.step());
            reader.resetSam();
            reader.checkSam();
            assertFalse(reader.samId().isEmpty());
            assertEquals(Moxsim.PORT, reader.port());
        }
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
