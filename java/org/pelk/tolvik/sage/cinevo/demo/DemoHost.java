package org.pelk.tolvik.sage.cinevo.demo;

import java.awt.Dimension;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * A small stand-in for the media-center host. It uses the library and the viewer program
 * exactly as the host does: main window "SageTV Client", store directory, resume lookup,
 * hand-over of the title, the viewer started as a program of its own, remote keys, the
 * position stored after the end, and a background download through the queue.
 */
public final class DemoHost {
    static final String TITLE_ID = "4711";
    static final String TITLE = "CinevoViewer demo clip";
    static final String EXTRA = "demo";
    static final int PREV_BIT = 1;
    static final int NEXT_BIT = 2;

    private final DemoOptions options;
    private final Report report = new Report();
    private final CinevoViewer library;
    private HostFrame frame;
    private ViewerProcess viewer;
    private boolean playbackStarted;

    private DemoHost(DemoOptions options, CinevoViewer library) {
        this.options = options;
        this.library = library;
    }

    public static void main(String[] args) {
        DemoOptions options;
        try {
            options = DemoOptions.parse(args);
        } catch (IllegalArgumentException e) {
            if (!e.getMessage().isEmpty()) {
                System.err.println("demo host: " + e.getMessage());
            }
            System.err.println(DemoOptions.USAGE);
            System.exit(e.getMessage().isEmpty() ? 0 : 2);
            return;
        }
        if (GraphicsEnvironment.isHeadless()) {
            System.err.println("demo host: no X display (DISPLAY=" + System.getenv("DISPLAY")
                    + "); run it under an X server, e.g. Xvfb");
            System.exit(3);
        }
        CinevoViewer library;
        try {
            library = new CinevoViewer();
        } catch (UnsatisfiedLinkError e) {
            System.err.println("demo host: cannot load libCinevoViewerJNI.so (" + e.getMessage()
                    + ");\n  java.library.path=" + System.getProperty("java.library.path"));
            System.exit(4);
            return;
        }
        System.exit(new DemoHost(options, library).run());
    }

    private int run() {
        Optional<Path> program = ViewerProcess.locate(options.viewer);
        if (program.isEmpty()) {
            report.say("viewer program not found: %s",
                    options.viewer.map(Path::toString).orElse("no CinevoViewer on PATH"));
            return 5;
        }
        try {
            Files.createDirectories(options.data);
        } catch (IOException e) {
            report.say("cannot create the data directory %s: %s", options.data, e.getMessage());
            return 5;
        }
        frame = HostFrame.show(this::userClosedWindow);
        report.mirrorTo(frame::append);
        Point before = frame.location();
        report.say("host window \"%s\" at %s, screen %s", HostFrame.TITLE, HostFrame.describe(before),
                describe(HostFrame.screenSize()));

        int startPos = lookUpStartPosition();
        String url = options.clip.toString();
        int activated = library.activatePlayer(url, TITLE, startPos);
        report.say("activatePlayer(%s, \"%s\", %d) = %d", url, TITLE, startPos, activated);
        library.setStatusBit(PREV_BIT | NEXT_BIT, true);
        report.say("setStatusBit(PREV | NEXT, true): the display shows both labels");

        DemoDownload download = new DemoDownload(library, report, options.clip,
                options.data.resolve("downloads").resolve("downloaded-" + options.clip.getFileName()));
        download.start();

        try {
            viewer = ViewerProcess.start(program.get(), options.data);
        } catch (IOException e) {
            report.say("cannot start %s: %s", program.get(), e.getMessage());
            return 6;
        }
        Runtime.getRuntime().addShutdownHook(new Thread(this::stopViewerOnExit));
        report.say("viewer started: %s (pid %d, in %s)", program.get(), viewer.pid(), options.data);
        LogWatch log = new LogWatch(viewer.log());
        Point parked = watchStart(log);

        Screenshots shots = new Screenshots(options.screenshots, report);
        KeySender keys = new KeySender(library, report);
        if (options.remote) {
            new TerminalRemote(keys, viewer, report).run();
        } else {
            new ScriptedRemote(keys, viewer, log, shots, report).run();
        }
        boolean ended = viewer.waitFor(Duration.ofSeconds(20));
        if (!ended) {
            report.say("the viewer is still running 20 s after the last key; ending it");
            viewer.kill();
        }
        String how = log.seen("SHUTDOWN").isPresent() ? "lost the host's heartbeat"
                : log.seen("STOP_KEY").isPresent()    ? "STOP_KEY"
                                                      : "unknown (see its log)";
        double ran = viewer.secondsSinceStart();
        report.say("viewer ended after %.1f s, exit code %d, by %s", ran, viewer.exitCode(), how);
        sleepMillis(500);  // let the window manager settle the restored host window
        Point after = frame.location();
        report.say("host window back at %s", HostFrame.describe(after));
        shots.take("after", "after the playback: the panel and the host window are back");

        library.SavePlayerStartPos(TITLE_ID, TITLE, EXTRA);
        int stored = library.getStartPos(TITLE_ID);
        report.say("SavePlayerStartPos(%s, \"%s\", \"%s\"); getStartPos now gives %d s", TITLE_ID, TITLE,
                EXTRA, stored);
        download.finish(60_000);

        Optional<String> resumed = log.seen("Reposition: StartPos:");
        report.plain("");
        report.plain("Summary");
        report.plain("  playback:     from %d s%s, %d keys, %.0f s, ended by %s", startPos,
                resumed.isPresent() ? " (the viewer logged \"" + resumed.get() + "\")" : "", keys.sent(), ran,
                how);
        report.plain("  stored:       %d s for title %s in %s", stored, TITLE_ID,
                options.data.resolve("CinevoWiz.bin"));
        report.plain("  host window:  %s before, %s while playing, %s after", HostFrame.describe(before),
                HostFrame.describe(parked), HostFrame.describe(after));
        report.plain("  download:     %s", download.outcome());
        for (Path shot : shots.taken()) {
            report.plain("  screenshot:   %s", shot);
        }
        report.plain("  viewer log:   %s", viewer.log());
        report.plain("  library log:  %s", Path.of("CinevoViewerJNI.txt").toAbsolutePath());

        List<String> problems = new ArrayList<>();
        if (!playbackStarted) {
            problems.add("playback did not start");
        }
        if (!ended) {
            problems.add("the viewer did not end by itself");
        }
        if (!download.succeeded()) {
            problems.add("the download did not finish intact");
        }
        if (!problems.isEmpty()) {
            report.plain("  PROBLEMS:     %s", String.join("; ", problems));
        }
        frame.dispose();
        return problems.isEmpty() ? 0 : 1;
    }

    /** The resume position of the demo title, or 0 to start from the beginning. */
    private int lookUpStartPosition() {
        library.Startup(options.data.toString());
        report.say("Startup(%s)", options.data);
        int stored = library.getStartPos(TITLE_ID);
        String storedTitle = library.getStartPosTitle(TITLE_ID);
        report.say("getStartPos(%s) = %d, getStartPosTitle(%s) = %s", TITLE_ID, stored, TITLE_ID,
                storedTitle == null ? "null" : "\"" + storedTitle + "\"");
        if (stored < 0) {
            report.say("no store file yet: the position is stored after this playback in %s",
                    options.data.resolve("CinevoWiz.bin"));
            return 0;
        }
        // The scripted keys skip 30 s ahead a few seconds in: resume only while that still fits.
        int needed = options.remote ? 5 : 35;
        if (stored > 0 && stored + needed > options.lengthSeconds) {
            report.say("stored position %d s leaves less than %d s of the %d s clip: starting over", stored,
                    needed, options.lengthSeconds);
            return 0;
        }
        if (stored > 0) {
            report.say("resuming at %d s", stored);
        }
        return Math.max(stored, 0);
    }

    /** Waits for the viewer's playback to start; reports the resume seek and the parked host window. */
    private Point watchStart(LogWatch log) {
        Optional<String> active = log.await("bPlayerActive = TRUE", Duration.ofSeconds(20), viewer::isAlive);
        if (active.isEmpty()) {
            report.say("viewer: playback did not start within 20 s (see %s and %s)", viewer.log(),
                    viewer.output());
            return null;
        }
        playbackStarted = true;
        log.seen("Reposition: StartPos:").ifPresent(line -> report.say("viewer: %s", line));
        report.say("viewer: %s", active.get());
        Point parked = frame.location();
        Dimension screen = HostFrame.screenSize();
        report.say("host window parked at %s (the viewer aims at (%d, %d))", HostFrame.describe(parked),
                screen.width - 1, screen.height - 100);
        return parked;
    }

    /** Closing the host window ends the playback, as quitting the host would. */
    private void userClosedWindow() {
        if (viewer != null && viewer.isAlive()) {
            library.sendCommand(RemoteKey.STOP_KEY.code, 0);
            report.say("host window closed: STOP_KEY sent");
        }
    }

    /** On Ctrl-C or a kill, ask a running viewer to stop, so it gives the desktop back. */
    private void stopViewerOnExit() {
        if (viewer != null && viewer.isAlive()) {
            library.sendCommand(RemoteKey.STOP_KEY.code, 0);
            if (!viewer.waitFor(Duration.ofSeconds(3))) {
                viewer.kill();
            }
        }
    }

    private static String describe(Dimension d) {
        return d.width + " x " + d.height;
    }

    private static void sleepMillis(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
