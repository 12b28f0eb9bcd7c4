import java.awt.Color;
import java.awt.EventQueue;
import java.awt.Frame;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * A host for the end-to-end test: it owns the main window "SageTV Client", calls the real
 * library as the media-center host does and starts the real viewer program as its child.
 * The test drives it one request per line on stdin and reads one answer per line on stdout.
 * Strings travel as hex of their UTF-8 bytes, "-" standing for null.
 *
 *   frame X Y W H             show the main window with that outer bounds
 *   startup DIR | getpos ID | gettitle ID | setpos ID TITLE POS EXTRA | save ID TITLE EXTRA
 *   activate URL TITLE POS    answer: ok RESULT
 *   status MASK 0|1
 *   launch PROGRAM DIR        start the viewer in DIR; answer: ok PID
 *   waitviewer SECONDS        answer: ok EXITCODE, or "ok running"
 *   send CODE ARG
 *   sendat CODE ARG           answer: ok MICROSECONDS (the wall clock just before the call)
 *   flood TOTAL THREADS SECONDS CODE...
 *                             TOTAL sendCommand calls from THREADS threads, spread evenly over
 *                             SECONDS, cycling through the codes; answer: ok MILLISECONDS
 *   queue URL ID DEST         answer: ok RESULT
 *   active | loaded SLOT | queueid SLOT   answer: ok VALUE
 *   quit
 */
public final class E2eHost {
    private final CinevoViewer library = new CinevoViewer();
    private Frame frame;
    private Process viewer;

    public static void main(String[] args) throws Exception {
        new E2eHost().serve();
    }

    private void serve() throws Exception {
        answer("ready");
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            String[] w = line.trim().split(" ");
            if (w[0].equals("quit")) {
                answer("ok");
                break;
            }
            String result;
            try {
                result = handle(w);
            } catch (Exception e) {
                result = "error " + e;
            }
            answer(result);
        }
        if (frame != null) {
            EventQueue.invokeAndWait(frame::dispose);
        }
        System.exit(0);
    }

    private String handle(String[] w) throws Exception {
        switch (w[0]) {
            case "frame":
                showFrame(num(w[1]), num(w[2]), num(w[3]), num(w[4]));
                return "ok";
            case "startup":
                library.Startup(text(w[1]));
                return "ok";
            case "getpos":
                return "ok " + library.getStartPos(text(w[1]));
            case "gettitle":
                return "ok " + hex(library.getStartPosTitle(text(w[1])));
            case "setpos":
                library.SetStartPos(text(w[1]), text(w[2]), num(w[3]), text(w[4]));
                return "ok";
            case "save":
                library.SavePlayerStartPos(text(w[1]), text(w[2]), text(w[3]));
                return "ok";
            case "activate":
                return "ok " + library.activatePlayer(text(w[1]), text(w[2]), num(w[3]));
            case "status":
                library.setStatusBit(num(w[1]), w[2].equals("1"));
                return "ok";
            case "launch":
                return "ok " + launch(Path.of(text(w[1])), Path.of(text(w[2])));
            case "waitviewer":
                return "ok " + waitViewer(num(w[1]));
            case "send":
                library.sendCommand(num(w[1]), num(w[2]));
                return "ok";
            case "sendat": {
                Instant now = Instant.now();
                library.sendCommand(num(w[1]), num(w[2]));
                return "ok " + (now.getEpochSecond() * 1_000_000L + now.getNano() / 1000);
            }
            case "flood":
                return "ok " + flood(num(w[1]), num(w[2]), num(w[3]), codes(w, 4));
            case "queue":
                return "ok " + library.QueueForDownload(text(w[1]), text(w[2]), text(w[3]));
            case "active":
                return "ok " + library.getActiveQueueIndex();
            case "loaded":
                return "ok " + library.getQueueBytesLoaded(num(w[1]));
            case "queueid":
                return "ok " + library.getQueueId(num(w[1]));
            default:
                return "unknown " + w[0];
        }
    }

    private void showFrame(int x, int y, int width, int height) throws Exception {
        EventQueue.invokeAndWait(() -> {
            frame = new Frame("SageTV Client");
            frame.setBackground(new Color(0x30, 0x50, 0x80));
            frame.setBounds(x, y, width, height);
            frame.setVisible(true);
        });
    }

    private long launch(Path program, Path dir) throws Exception {
        viewer = new ProcessBuilder(program.toString())
                         .directory(dir.toFile())
                         .redirectErrorStream(true)
                         .redirectOutput(dir.resolve("CinevoViewer.out").toFile())
                         .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                         .start();
        return viewer.pid();
    }

    private String waitViewer(int seconds) throws InterruptedException {
        if (viewer == null) {
            return "none";
        }
        return viewer.waitFor(seconds, TimeUnit.SECONDS) ? Integer.toString(viewer.exitValue()) : "running";
    }

    /** Calls sendCommand TOTAL times from several threads, each keeping to an even pace. */
    private long flood(int total, int threads, int seconds, int[] codes) throws InterruptedException {
        long start = System.nanoTime();
        long span = TimeUnit.SECONDS.toNanos(seconds);
        int each = total / threads;
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int offset = t;
            final int calls = each + (t < total % threads ? 1 : 0);
            Thread worker = new Thread(() -> {
                for (int i = 0; i < calls; i++) {
                    long due = start + span * i / calls;
                    long wait = due - System.nanoTime();
                    if (wait > 0) {
                        try {
                            TimeUnit.NANOSECONDS.sleep(wait);
                        } catch (InterruptedException e) {
                            return;
                        }
                    }
                    library.sendCommand(codes[(i + offset) % codes.length], i);
                }
            }, "flood " + t);
            workers.add(worker);
            worker.start();
        }
        for (Thread worker : workers) {
            worker.join();
        }
        return TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - start);
    }

    private static int[] codes(String[] w, int from) {
        int[] codes = new int[w.length - from];
        for (int i = 0; i < codes.length; i++) {
            codes[i] = num(w[from + i]);
        }
        return codes;
    }

    private static int num(String s) {
        return Integer.parseInt(s);
    }

    private static String text(String hex) {
        if (hex.equals("-")) {
            return null;
        }
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return new String(bytes, StandardCharsets.UTF_8);
    }

    private static String hex(String s) {
        if (s == null) {
            return "-";
        }
        StringBuilder b = new StringBuilder();
        for (byte x : s.getBytes(StandardCharsets.UTF_8)) {
            b.append(String.format("%02x", x));
        }
        return b.toString();
    }

    private static void answer(String line) {
        System.out.println(line);
        System.out.flush();
    }
}
