package org.pelk.tolvik.sage.cinevo.demo;

import java.util.concurrent.atomic.AtomicInteger;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/** Forwards remote keys to the viewer through the library, as the host does for its remote control. */
final class KeySender {
    private final CinevoViewer library;
    private final Report report;
    private final AtomicInteger sent = new AtomicInteger();

    KeySender(CinevoViewer library, Report report) {
        this.library = library;
        this.report = report;
    }

    void press(RemoteKey key, String note) {
        library.sendCommand(key.code, key.argument());
        sent.incrementAndGet();
        String arg = key.argument() != 0 ? " " + key.argument() : "";
        report.say("key %s%s (code %d)%s", key, arg, key.code, note.isEmpty() ? "" : ": " + note);
    }

    int sent() {
        return sent.get();
    }
}
