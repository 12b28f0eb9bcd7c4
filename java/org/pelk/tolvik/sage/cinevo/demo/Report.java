package org.pelk.tolvik.sage.cinevo.demo;

import java.util.function.Consumer;

/** Timestamped lines on the console (and in the host window), from any thread. */
final class Report {
    private final long startNanos = System.nanoTime();
    private volatile Consumer<String> mirror = line -> {};

    /** Also hand every line to {@code sink} (the host window's event list). */
    void mirrorTo(Consumer<String> sink) {
        mirror = sink;
    }

    double elapsedSeconds() {
        return (System.nanoTime() - startNanos) / 1e9;
    }

    void say(String format, Object... args) {
        String text = args.length == 0 ? format : String.format(format, args);
        String line = String.format("[%5.1f s] %s", elapsedSeconds(), text);
        synchronized (this) {
            System.out.println(line);
            System.out.flush();
        }
        mirror.accept(text);
    }

    /** A line without the time stamp, for headings and the summary. */
    void plain(String format, Object... args) {
        String text = args.length == 0 ? format : String.format(format, args);
        synchronized (this) {
            System.out.println(text);
            System.out.flush();
        }
    }
}
