package org.velkdecompose;

/**
 * A call of the library that returned a failure status.
 *
 * <p>This is the one exception type of the binding: it carries the status, its meaning (the same
 * text as the command-line tools print) and the step that failed. Its message reads like the
 * tools' messages: {@code reading the card failed: status 165 (photo decoder library or its
 * unpack not found)}.
 */
public class VelkException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The status the library returned. */
    private final int status;

    /** The step that failed. */
    private final Step step;

    /** What the status means. */
    private final String meaning;

    /**
     * Creates the exception for a failed step.
     *
     * @param step the step that failed
     * @param status the status the library returned
     */
    public VelkException(Step step, int status) {
        this(step, status, step.description());
    }

    /** The exception of a step whose message says more than the step's words, such as the port. */
    private VelkException(Step step, int status, String doing) {
        this(step, status, doing, Status.loadedMeaning(status));
    }

    // An exception the application makes before any library is loaded names only its status: an
    // exception does not load a library to word itself.
    private VelkException(Step step, int status, String doing, String meaning) {
        super(doing + " failed: status " + status + (meaning == null ? "" : " (" + meaning + ")"));
        this.step = step;
        this.status = status;
        this.meaning = meaning == null ? "status " + status : meaning;
    }

    /** A port that could not be opened, named as the tools name it: "opening port 1001 failed: ...". */
    static VelkException openingPort(int port, int status) {
        return new VelkException(Step.OPEN_PORT, status, "opening port " + port);
    }

    /**
     * The status that the library returned.
     *
     * @return a value of {@link Status} or the reader library's own
     */
    public int status() {
        return status;
    }

    /**
     * The meaning of the status, as the command-line tools print it.
     *
     * @return for example {@code "no card selected"}; {@code "status N"} for an exception made
     *     before any library was loaded
     */
    public String meaning() {
        return meaning;
    }

    /**
     * The step that failed.
     *
     * @return the step
     */
    public Step step() {
        return step;
    }
}
