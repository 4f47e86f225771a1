package org.velkdecompose;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Random;

/**
 * Decoding one text block into a Card against the bare C decode through JNA (the call the binding
 * makes), in one process with
 * the library loaded once. Repetitions of the two run interleaved in random order, so that both
 * meet the same disturbances; each row is the median of its repetitions.
 *
 * <p>Usage: {@code DecodeBenchmark OUT.json [repetitions] [seconds per repetition]}; writes Google
 * Benchmark's JSON format.
 */
public final class DecodeBenchmark {
    private static volatile Object sink;

    private DecodeBenchmark() {}

    interface Operation {
        void run();
    }

    public static void main(String[] args) throws IOException {
        Path out = Path.of(args[0]);
        int repetitions = args.length > 1 ? Integer.parseInt(args[1]) : 9;
        double seconds = args.length > 2 ? Double.parseDouble(args[2]) : 0.2;

        VelkDecompose velk = TestBuild.velk();
        byte[] text = TestBuild.textBlockOf(TestBuild.sample("resident-id"));
        byte[] record = new byte[RecordLayout.RECORD_SIZE];
        VelkDecompose.Decoder library = velk.decoder();
        // What the card core adds when a read card is judged: its checks, and its JSON as
        // velk-read prints it, on a fixed day.
        Card card = velk.decode(text);
        java.time.LocalDate day = java.time.LocalDate.of(2026, 12, 23);
        String[] names = {"binding-java/floor", "binding-java/decode", "binding-java/checks", "binding-java/json"};
        Operation[] operations = {
            () -> {
                if (library.decode(text, record) != Status.OK) {
                    throw new IllegalStateException("decode failed");
                }
                sink = record;
            },
            () -> sink = velk.decode(text),
            () -> sink = card.checks(day),
            () -> sink = card.toJson(day),
        };

        // Warm-up: let the JIT compile both paths before anything is timed.
        for (Operation operation : operations) {
            timePerOperation(operation, 1.0);
        }
        List<List<Double>> times = new ArrayList<>();
        List<Integer> order = new ArrayList<>();
        for (int i = 0; i < operations.length; i++) {
            times.add(new ArrayList<>());
            for (int r = 0; r < repetitions; r++) {
                order.add(i);
            }
        }
        java.util.Collections.shuffle(order, new Random(16));
        for (int which : order) {
            times.get(which).add(timePerOperation(operations[which], seconds));
        }
        StringBuilder json = new StringBuilder("{\n  \"context\": {\"library\": \"" + velk.source()
                + "\", \"java\": \"" + System.getProperty("java.version") + "\"},\n  \"benchmarks\": [\n");
        for (int i = 0; i < names.length; i++) {
            double median = median(times.get(i));
            json.append(String.format(Locale.ROOT,
                    "    {\"name\": \"%s\", \"run_name\": \"%s\", \"aggregate_name\": \"median\", "
                            + "\"repetitions\": %d, \"real_time\": %.2f, \"cpu_time\": %.2f, \"time_unit\": \"ns\"}%s\n",
                    names[i], names[i], repetitions, median, median, i + 1 < names.length ? "," : ""));
            System.out.printf(Locale.ROOT, "%-22s %10.1f ns%n", names[i], median);
        }
        json.append("  ]\n}\n");
        Files.writeString(out, json.toString(), StandardCharsets.UTF_8);
    }

    // Runs batches until `seconds` have passed; nanoseconds per operation.
    private static double timePerOperation(Operation operation, double seconds) {
        long budget = (long) (seconds * 1e9);
        long operations = 0;
        long batch = 64;
        long start = System.nanoTime();
        long elapsed;
        do {
            for (long i = 0; i < batch; i++) {
                operation.run();
            }
            operations += batch;
            batch = Math.min(batch * 2, 1 << 16);
            elapsed = System.nanoTime() - start;
        } while (elapsed < budget);
        return (double) elapsed / operations;
    }

    private static double median(List<Double> values) {
        double[] sorted = values.stream().mapToDouble(Double::doubleValue).toArray();
        Arrays.sort(sorted);
        int middle = sorted.length / 2;
        return sorted.length % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
}
