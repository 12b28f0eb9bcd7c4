package org.pelk.tolvik.sage.cinevo.demo;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.HexFormat;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * One background download through the library's queue: the file comes from the demo's own
 * HTTP server, the progress is polled once a second, and the finished file is compared with
 * the one served.
 */
final class DemoDownload {
    static final String QUEUE_ID = "501";
    private static final int NO_SLOT = 20;

    private final CinevoViewer library;
    private final Report report;
    private final Path source;
    private final Path destination;
    private volatile String outcome = "not started";
    private volatile boolean succeeded;
    private Thread watcher;

    DemoDownload(CinevoViewer library, Report report, Path source, Path destination) {
        this.library = library;
        this.report = report;
        this.source = source;
        this.destination = destination;
    }

    /** Starts the server, queues the file and starts the once-a-second progress report. */
    void start() {
        FileServer server;
        try {
            Files.createDirectories(destination.getParent());
            Files.deleteIfExists(destination);
            server = new FileServer(source, 6.0);
        } catch (IOException e) {
            outcome = "not started: " + e.getMessage();
            report.say("download %s", outcome);
            return;
        }
        int added = library.QueueForDownload(server.url(), QUEUE_ID, destination.toString());
        report.say("QueueForDownload(%s, id %s, %s) = %d", server.url(), QUEUE_ID, destination, added);
        if (added != 1) {
            outcome = "refused by the queue (QueueForDownload gave " + added + ")";
            server.close();
            return;
        }
        watcher = new Thread(() -> {
            try (server) {
                watch();
            }
        }, "download progress");
        watcher.setDaemon(true);
        watcher.start();
    }

    private void watch() {
        int id = Integer.parseInt(QUEUE_ID);
        int slot = findSlot(id);
        long deadline = System.nanoTime() + 120_000_000_000L;
        while (slot != NO_SLOT && library.getQueueId(slot) == id) {
            int active = library.getActiveQueueIndex();
            int progress = library.getQueueBytesLoaded(slot);
            report.say("download: slot %d %s, %s", slot,
                    active == slot ? "loading" : "waiting (active slot " + active + ")",
                    progress < 0 ? "size unknown" : progress + " %");
            if (System.nanoTime() > deadline) {
                outcome = "still running after two minutes; cancelled";
                library.cancelQueueItem(slot);
                report.say("download %s", outcome);
                return;
            }
            sleep(1000);
        }
        if (slot != NO_SLOT) {
            report.say("download: slot %d done, %d %% loaded", slot, library.getQueueBytesLoaded(slot));
        }
        outcome = check();
        report.say("download %s", outcome);
    }

    /** The slot that holds our entry, or 20 when it has already been fetched and freed. */
    private int findSlot(int id) {
        for (int i = 0; i < NO_SLOT; i++) {
            if (library.getQueueId(i) == id) {
                return i;
            }
        }
        return NO_SLOT;
    }

    private String check() {
        try {
            if (!Files.isRegularFile(destination)) {
                return "failed: " + destination + " is missing (see CinevoViewerJNI.txt)";
            }
            long size = Files.size(destination);
            String got = sha256(destination);
            boolean same = size == Files.size(source) && got.equals(sha256(source));
            succeeded = same;
            return String.format("finished: %s, %d bytes, SHA-256 %s %s", destination, size,
                    got.substring(0, 16) + "…",
                    same ? "matches the served file" : "DIFFERS from the served file");
        } catch (IOException e) {
            return "failed: " + e.getMessage();
        }
    }

    /** Waits up to {@code millis} for the download and its check to end. */
    void finish(long millis) {
        if (watcher != null) {
            try {
                watcher.join(millis);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /** What became of the download, for the summary. */
    String outcome() {
        return watcher != null && watcher.isAlive() ? "still running" : outcome;
    }

    /** The file arrived whole: same size and checksum as the file served. */
    boolean succeeded() {
        return succeeded;
    }

    private static String sha256(Path file) throws IOException {
        try (InputStream in = Files.newInputStream(file)) {
            MessageDigest digest = MessageDigest.getInstance("SHA-256");
            byte[] buffer = new byte[1 << 16];
            int n;
            while ((n = in.read(buffer)) > 0) {
                digest.update(buffer, 0, n);
            }
            return HexFormat.of().formatHex(digest.digest());
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
