package org.pelk.tolvik.sage.cinevo.demo;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Font;
import java.awt.Frame;
import java.awt.Label;
import java.awt.Point;
import java.awt.TextArea;
import java.awt.Toolkit;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.atomic.AtomicReference;

/**
 * The host's main window. The viewer finds it by its title, parks it at the screen's edge
 * while it plays and gives it its place back when it ends.
 */
final class HostFrame {
    static final String TITLE = "SageTV Client";

    private final Frame frame = new Frame(TITLE);
    private final TextArea events = new TextArea("", 20, 70, TextArea.SCROLLBARS_VERTICAL_ONLY);

    /** Builds and shows the window; {@code onClose} runs when the user closes it. */
    static HostFrame show(Runnable onClose) {
        HostFrame host = new HostFrame();
        onEventThread(() -> host.build(onClose));
        return host;
    }

    private void build(Runnable onClose) {
        Label heading = new Label("CinevoViewer demo host", Label.CENTER);
        heading.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 18));
        events.setEditable(false);
        events.setFont(new Font(Font.MONOSPACED, Font.PLAIN, 12));
        frame.setLayout(new BorderLayout());
        frame.setBackground(new Color(0x20, 0x30, 0x48));
        heading.setForeground(Color.WHITE);
        frame.add(heading, BorderLayout.NORTH);
        frame.add(events, BorderLayout.CENTER);
        frame.setBounds(80, 80, 640, 420);
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                onClose.run();
            }
        });
        frame.setVisible(true);
    }

    /** Adds a line to the window's event list. */
    void append(String line) {
        EventQueue.invokeLater(() -> events.append(line + "\n"));
    }

    /** Where the window's top left corner is on the screen now, or null when it is not showing. */
    Point location() {
        AtomicReference<Point> where = new AtomicReference<>();
        onEventThread(() -> {
            if (frame.isShowing()) {
                where.set(frame.getLocationOnScreen());
            }
        });
        return where.get();
    }

    static Dimension screenSize() {
        return Toolkit.getDefaultToolkit().getScreenSize();
    }

    void dispose() {
        onEventThread(frame::dispose);
    }

    private static void onEventThread(Runnable r) {
        try {
            EventQueue.invokeAndWait(r);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (InvocationTargetException e) {
            throw new IllegalStateException(e.getCause());
        }
    }

    static String describe(Point p) {
        return p == null ? "(not showing)" : "(" + p.x + ", " + p.y + ")";
    }
}
