package org.pelk.tolvik.sage.cinevo.demo;

import java.time.Duration;

/**
 * A fixed sequence of remote keys, spaced so that each one's effect can be seen, with
 * screenshots of the on-screen display up and down. Ends with STOP_KEY.
 */
final class ScriptedRemote {
    private final KeySender keys;
    private final ViewerProcess viewer;
    private final LogWatch log;
    private final Screenshots shots;
    private final Report report;

    ScriptedRemote(KeySender keys, ViewerProcess viewer, LogWatch log, Screenshots shots, Report report) {
        this.keys = keys;
        this.viewer = viewer;
        this.log = log;
        this.shots = shots;
        this.report = report;
    }

    /** Runs the sequence; returns early when the viewer ends by itself. */
    void run() {
        if (!pause(1.0)) {
            return;
        }
        shots.take("osd-up", "OSD up at the start: title, times, progress, PREV/NEXT");
        keys.press(RemoteKey.SKIP_FWD, "30 s ahead");
        if (!pause(2.0)) {
            return;
        }
        keys.press(RemoteKey.SKIP_BKWD, "30 s back");
        if (!pause(1.5)) {
            return;
        }
        keys.press(RemoteKey.VOL_UP_KEY, "volume +5");
        if (!pause(1.2)) {
            return;
        }
        shots.take("osd-volume", "OSD up after VOL_UP_KEY, the volume ends the title line");
        keys.press(RemoteKey.VOL_DN_KEY, "volume -5");
        if (!pause(1.0)) {
            return;
        }
        keys.press(RemoteKey.PLAY_PAUSE_KEY, "pause");
        if (!pause(2.0)) {
            return;
        }
        keys.press(RemoteKey.PLAY_PAUSE_KEY, "play again");
        if (!awaitOsdOff()) {
            return;
        }
        if (!pause(0.5)) {
            return;
        }
        shots.take("osd-down", "OSD down, the video over the whole screen");
        keys.press(RemoteKey.INFO_KEY, "OSD up at once");
        if (!pause(1.5)) {
            return;
        }
        shots.take("osd-info", "OSD up after INFO_KEY");
        if (!awaitOsdOff() || !pause(2.0)) {
            return;  // two more seconds for the position to be written back
        }
        keys.press(RemoteKey.STOP_KEY, "end of the playback");
    }

    private boolean awaitOsdOff() {
        var line = log.await("OSD off", Duration.ofSeconds(12), viewer::isAlive);
        if (line.isPresent()) {
            report.say("viewer: %s", line.get());
        } else {
            report.say("viewer: no \"OSD off\" within 12 s");
        }
        return viewer.isAlive();
    }

    /** Sleeps; false when the viewer has ended meanwhile. */
    private boolean pause(double seconds) {
        long until = System.nanoTime() + (long) (seconds * 1e9);
        while (System.nanoTime() < until) {
            if (!viewer.isAlive()) {
                report.say("the viewer ended by itself; the remaining keys are not sent");
                return false;
            }
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
        }
        return true;
    }
}
