// Loads the installed library the way a host does, by name alone (the host
// class's System.loadLibrary, no java.library.path given), calls one native
// method and reports where the library was found.
import java.nio.file.Files;
import java.nio.file.Paths;
import org.pelk.tolvik.sage.cinevo.CinevoViewer;

public class LoadByName {
    public static void main(String[] args) throws Exception {
        CinevoViewer viewer = new CinevoViewer();
        System.out.println("getActiveQueueIndex " + viewer.getActiveQueueIndex());
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int at = line.indexOf('/');
            if (at >= 0 && line.endsWith("/libCinevoViewerJNI.so")) {
                System.out.println("loaded " + line.substring(at));
                break;
            }
        }
        System.exit(0);
    }
}
