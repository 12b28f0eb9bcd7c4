package org.pelk.tolvik.sage.cinevo.demo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.concurrent.TimeUnit;

/** Screenshots of the whole X screen with ImageMagick's {@code import -window root}. */
final class Screenshots {
    private final Optional<Path> dir;
    private final Report report;
    private final List<Path> taken = new ArrayList<>();

    Screenshots(Optional<Path> dir, Report report) {
        this.dir = dir;
        this.report = report;
    }

    /**
     * Saves the screen as {@code name}.png when screenshots are wanted; failures are reported, not thrown.
     */
    void take(String name, String what) {
        if (dir.isEmpty()) {
            return;
        }
        Path file = dir.get().resolve(name + ".png");
        try {
            Files.createDirectories(dir.get());
            Files.deleteIfExists(file);
            Process p = new ProcessBuilder("import", "-window", "root", file.toString())
                                .redirectErrorStream(true)
                                .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                                .start();
            if (!p.waitFor(15, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                report.say("screenshot %s: import did not finish", file);
            } else if (p.exitValue() != 0 || !Files.isRegularFile(file)) {
                report.say("screenshot %s: import failed (exit %d)", file, p.exitValue());
            } else {
                taken.add(file);
                report.say("screenshot (%s): %s", what, file);
            }
        } catch (IOException e) {
            report.say("screenshot %s: %s (is ImageMagick installed?)", file, e.getMessage());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    List<Path> taken() {
        return taken;
    }
}
