package org.pelk.tolvik.sage.cinevo.demo;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Optional;
import java.util.function.BooleanSupplier;
import java.util.regex.Pattern;

/**
 * Follows a log file that another process writes, to wait for a line. Each wait looks only at
 * what was written after the previous line it found.
 */
final class LogWatch {
    private static final Pattern TIME_STAMP = Pattern.compile("^\\[[0-9:.]+\\] ");

    private final Path file;
    private long consumed;

    LogWatch(Path file) {
        this.file = file;
    }

    /**
     * Waits until a new line contains {@code text}; returns that line without its time stamp. Gives up after
     * {@code limit}, or at once when {@code stillWorthWaiting} turns false.
     */
    Optional<String> await(String text, Duration limit, BooleanSupplier stillWorthWaiting) {
        long deadline = System.nanoTime() + limit.toNanos();
        while (true) {
            Optional<String> line = find(text);
            if (line.isPresent()) {
                return line;
            }
            if (System.nanoTime() > deadline || !stillWorthWaiting.getAsBoolean()) {
                return find(text);
            }
            try {
                Thread.sleep(100);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return Optional.empty();
            }
        }
    }

    /** The first complete line anywhere in the file that contains {@code text}; does not move on. */
    Optional<String> seen(String text) {
        return lineWith(read(0), text).map(Line::text);
    }

    private Optional<String> find(String text) {
        Optional<Line> line = lineWith(read(consumed), text);
        line.ifPresent(l -> consumed += l.end());
        return line.map(Line::text);
    }

    private record Line(String text, int end) {}

    private static Optional<Line> lineWith(String fresh, String text) {
        int hit = fresh.indexOf(text);
        if (hit < 0) {
            return Optional.empty();
        }
        int end = fresh.indexOf('\n', hit);
        if (end < 0) {
            return Optional.empty();  // the line is still being written
        }
        int begin = fresh.lastIndexOf('\n', hit) + 1;
        String line = fresh.substring(begin, end).strip();
        return Optional.of(new Line(TIME_STAMP.matcher(line).replaceFirst(""), end + 1));
    }

    /** What the file holds from {@code offset} on, byte for byte; empty while it does not exist. */
    private String read(long offset) {
        try (RandomAccessFile f = new RandomAccessFile(file.toFile(), "r")) {
            long length = f.length();
            if (length <= offset) {
                return "";
            }
            byte[] bytes = new byte[(int) Math.min(length - offset, 1 << 20)];
            f.seek(offset);
            f.readFully(bytes);
            return new String(bytes, StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            return "";
        }
    }
}
