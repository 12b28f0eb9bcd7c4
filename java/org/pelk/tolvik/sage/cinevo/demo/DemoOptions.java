package org.pelk.tolvik.sage.cinevo.demo;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Optional;

/** Command-line options of the demo host. */
final class DemoOptions {
    static final String USAGE = String.join("\n",
            "usage: java -Djava.library.path=<dir of libCinevoViewerJNI.so> \\",
            "         -cp <CinevoViewer.jar>:<CinevoViewerDemo.jar> org.pelk.tolvik.sage.cinevo.demo.DemoHost \\",
            "         --clip PATH [--data DIR] [--viewer PATH] [--screenshots DIR] [--length SECONDS] [--remote]",
            "", "  --clip PATH        the video to play (also served for the download)",
            "  --data DIR         the host's data directory: resume positions, the viewer's log (default: .)",
            "  --viewer PATH      the CinevoViewer program (default: CinevoViewer on PATH)",
            "  --screenshots DIR  save screenshots of the on-screen display up and down",
            "  --length SECONDS   the clip's length, to decide between resuming and starting over (default 60)",
            "  --remote           the terminal is the remote control instead of the scripted keys");

    /** The longest URL the library hands to the viewer whole. */
    static final int MAX_URL_BYTES = 254;

    Path clip;
    Path data = Path.of(".");
    Optional<Path> viewer = Optional.empty();
    Optional<Path> screenshots = Optional.empty();
    int lengthSeconds = 60;
    boolean remote;

    /** Parses the arguments; throws IllegalArgumentException with a message for the user. */
    static DemoOptions parse(String[] args) {
        DemoOptions o = new DemoOptions();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--remote" -> o.remote = true;
                case "--clip" -> o.clip = Path.of(value(args, ++i, a));
                case "--data" -> o.data = Path.of(value(args, ++i, a));
                case "--viewer" -> o.viewer = Optional.of(Path.of(value(args, ++i, a)));
                case "--screenshots" -> o.screenshots = Optional.of(Path.of(value(args, ++i, a)));
                case "--length" -> o.lengthSeconds = seconds(value(args, ++i, a));
                case "-h", "--help" -> throw new IllegalArgumentException("");
                default -> throw new IllegalArgumentException("unknown option " + a);
            }
        }
        if (o.clip == null) {
            throw new IllegalArgumentException("--clip is required");
        }
        if (!Files.isReadable(o.clip)) {
            throw new IllegalArgumentException("clip not readable: " + o.clip);
        }
        o.clip = o.clip.toAbsolutePath().normalize();
        if (o.clip.toString().getBytes(StandardCharsets.UTF_8).length > MAX_URL_BYTES) {
            throw new IllegalArgumentException("the clip's path is longer than the " + MAX_URL_BYTES
                    + " bytes a title's URL may have: " + o.clip);
        }
        o.data = o.data.toAbsolutePath().normalize();
        o.screenshots = o.screenshots.map(p -> p.toAbsolutePath().normalize());
        return o;
    }

    private static String value(String[] args, int i, String option) {
        if (i >= args.length) {
            throw new IllegalArgumentException(option + " needs a value");
        }
        return args[i];
    }

    private static int seconds(String text) {
        try {
            int n = Integer.parseInt(text);
            if (n > 0) {
                return n;
            }
        } catch (NumberFormatException ignored) {
            // reported below
        }
        throw new IllegalArgumentException("--length needs a positive number of seconds: " + text);
    }
}
