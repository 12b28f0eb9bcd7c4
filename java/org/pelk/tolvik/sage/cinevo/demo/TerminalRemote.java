package org.pelk.tolvik.sage.cinevo.demo;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.Optional;
import java.util.concurrent.TimeUnit;

/**
 * The terminal as the remote control: puts /dev/tty into raw mode (output processing kept, so
 * lines still end properly), reads keys until STOP_KEY or the viewer's end, and restores the
 * terminal on every way out.
 */
final class TerminalRemote {
    private static final File TTY = new File("/dev/tty");

    private final KeySender keys;
    private final ViewerProcess viewer;
    private final Report report;

    TerminalRemote(KeySender keys, ViewerProcess viewer, Report report) {
        this.keys = keys;
        this.viewer = viewer;
        this.report = report;
    }

    /** True when there is a terminal to read keys from. */
    static boolean available() {
        return TTY.canRead() && stty("-g").isPresent();
    }

    void run() {
        Optional<String> saved = stty("-g");
        if (saved.isEmpty() || stty("raw", "-echo", "opost").isEmpty()) {
            report.say("no terminal to read keys from; stopping the viewer");
            keys.press(RemoteKey.STOP_KEY, "no remote");
            return;
        }
        Thread restore = new Thread(() -> stty(saved.get()));
        Runtime.getRuntime().addShutdownHook(restore);
        report.say(KeyDecoder.HELP);
        Thread reader = new Thread(this::readKeys, "terminal remote");
        reader.setDaemon(true);  // left blocked in read() when the viewer ends on its own
        reader.start();
        while (viewer.isAlive() && reader.isAlive()) {
            viewer.waitFor(Duration.ofMillis(200));
        }
        stty(saved.get());
        Runtime.getRuntime().removeShutdownHook(restore);
    }

    private void readKeys() {
        KeyDecoder decoder = new KeyDecoder();
        try (InputStream in = new FileInputStream(TTY)) {
            int b;
            while (viewer.isAlive() && (b = in.read()) >= 0) {
                Optional<RemoteKey> key = decoder.feed(b);
                if (key.isEmpty()) {
                    continue;
                }
                if (!viewer.isAlive()) {
                    return;
                }
                keys.press(key.get(), note(key.get()));
                if (key.get() == RemoteKey.STOP_KEY) {
                    return;
                }
            }
        } catch (IOException e) {
            report.say("terminal: %s", e.getMessage());
        }
    }

    private static String note(RemoteKey key) {
        return switch (key) {
            case NEXT_KEY, PREV_KEY -> "the viewer opens the title again from its start";
            default -> "";
        };
    }

    /** Runs stty on /dev/tty; gives its output, or nothing when it failed. */
    private static Optional<String> stty(String... args) {
        String[] command = new String[args.length + 1];
        command[0] = "stty";
        System.arraycopy(args, 0, command, 1, args.length);
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectInput(TTY);
            Process p = builder.redirectError(ProcessBuilder.Redirect.DISCARD).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
            if (!p.waitFor(5, TimeUnit.SECONDS) || p.exitValue() != 0) {
                return Optional.empty();
            }
            return Optional.of(out);
        } catch (IOException e) {
            return Optional.empty();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return Optional.empty();
        }
    }
}
