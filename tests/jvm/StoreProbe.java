import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * Drives the start-position methods from a real JVM, one request per line on
 * stdin, one answer per line on stdout. Strings travel as hex of their UTF-8
 * bytes, "-" standing for null and "=" for the empty text:
 *   startup DIR | get ID | title ID | set ID TITLE POS EXTRA | save ID TITLE EXTRA | quit
 */
public final class StoreProbe {
    private static String text(String hex) {
        if (hex.equals("-")) return null;
        if (hex.equals("=")) return "";
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return new String(bytes, StandardCharsets.UTF_8);
    }

    private static String hex(String text) {
        if (text == null) return "-";
        StringBuilder out = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) out.append(String.format("%02x", b));
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        CinevoViewer viewer = new CinevoViewer();
        System.out.println("ready");
        System.out.flush();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            String[] w = line.trim().split(" ");
            String answer = "ok";
            switch (w[0]) {
                case "startup": viewer.Startup(text(w[1])); break;
                case "get": answer = "ok " + viewer.getStartPos(text(w[1])); break;
                case "title": answer = "ok " + hex(viewer.getStartPosTitle(text(w[1]))); break;
                case "set":
                    viewer.SetStartPos(text(w[1]), text(w[2]), Integer.parseInt(w[3]), text(w[4]));
                    break;
                case "save": viewer.SavePlayerStartPos(text(w[1]), text(w[2]), text(w[3])); break;
                case "quit":
                    System.out.println("ok");
                    System.out.flush();
                    return;
                default: answer = "unknown " + w[0];
            }
            System.out.println(answer);
            System.out.flush();
        }
    }
}
