import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * Drives the download-queue methods from a real JVM, one request per line on
 * stdin, one answer per line on stdout. Strings travel as hex of their UTF-8
 * bytes, "-" standing for null:
 *   add URL ID DEST | id N | loaded N | active | cancel N | quit
 */
public final class QueueProbe {
    private static String text(String hex) {
        if (hex.equals("-")) return null;
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return new String(bytes, StandardCharsets.UTF_8);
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
                case "add": answer = "ok " + viewer.QueueForDownload(text(w[1]), text(w[2]), text(w[3])); break;
                case "id": answer = "ok " + viewer.getQueueId(Integer.parseInt(w[1])); break;
                case "loaded": answer = "ok " + viewer.getQueueBytesLoaded(Integer.parseInt(w[1])); break;
                case "active": answer = "ok " + viewer.getActiveQueueIndex(); break;
                case "cancel": viewer.cancelQueueItem(Integer.parseInt(w[1])); break;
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
