package org.pelk.tolvik.sage.cinevo.demo;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Optional;
import java.util.concurrent.TimeUnit;

/**
 * One run of the viewer program. It runs in the data directory, so its log "CinevoViewer.txt"
 * lands there; what it prints on its own (Qt, the player) goes to "CinevoViewer.out" beside it.
 */
final class ViewerProcess {
    static final String LOG_NAME = "CinevoViewer.txt";
    static final String OUTPUT_NAME = "CinevoViewer.out";

    private final Process process;
    private final long startNanos = System.nanoTime();
    private final Path workDir;

    private ViewerProcess(Process process, Path workDir) {
        this.process = process;
        this.workDir = workDir;
    }

    /** Finds the program: the given path, else "CinevoViewer" on PATH. */
    static Optional<Path> locate(Optional<Path> given) {
        if (given.isPresent()) {
            Path p = given.get().toAbsolutePath().normalize();
            return Files.isExecutable(p) ? Optional.of(p) : Optional.empty();
        }
        String path = System.getenv("PATH");
        if (path == null) {
            return Optional.empty();
        }
        for (String dir : path.split(File.pathSeparator)) {
            Path p = Path.of(dir.isEmpty() ? "." : dir, "CinevoViewer");
            if (Files.isExecutable(p) && !Files.isDirectory(p)) {
                return Optional.of(p.toAbsolutePath());
            }
        }
        return Optional.empty();
    }

    /** Starts the program in {@code workDir}; its earlier log there is removed first. */
    static ViewerProcess start(Path program, Path workDir) throws IOException {
        Files.deleteIfExists(workDir.resolve(LOG_NAME));
        Process p = new ProcessBuilder(program.toString())
                            .directory(workDir.toFile())
                            .redirectErrorStream(true)
                            .redirectOutput(workDir.resolve(OUTPUT_NAME).toFile())
                            .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                            .start();
        return new ViewerProcess(p, workDir);
    }

    Path log() {
        return workDir.resolve(LOG_NAME);
    }

    Path output() {
        return workDir.resolve(OUTPUT_NAME);
    }

    boolean isAlive() {
        return process.isAlive();
    }

    long pid() {
        return process.pid();
    }

    /** Waits for the program to end; true when it did. */
    boolean waitFor(Duration limit) {
        try {
            return process.waitFor(limit.toMillis(), TimeUnit.MILLISECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    int exitCode() {
        return process.exitValue();
    }

    double secondsSinceStart() {
        return (System.nanoTime() - startNanos) / 1e9;
    }

    /** Ends a program that did not end by itself. */
    void kill() {
        process.destroy();
        if (!waitFor(Duration.ofSeconds(3))) {
            process.destroyForcibly();
            waitFor(Duration.ofSeconds(3));
        }
    }
}
