import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.lang.ref.WeakReference;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Loads the host class (and with it the native library) through a class
 * loader of its own, so the JVM unloads the library (JNI_OnUnload, then
 * dlclose) once that loader is collected. Requests on stdin, one a line:
 *   load | unload | quit
 * args[0]: the host class jar.
 */
public final class UnloadProbe {
    private static URLClassLoader loader;
    private static Object viewer;

    public static void main(String[] args) throws Exception {
        URL hostJar = new File(args[0]).toURI().toURL();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
        String line;
        while ((line = in.readLine()) != null) {
            switch (line.trim()) {
                case "load": {
                    loader = new URLClassLoader(new URL[] {hostJar}, ClassLoader.getPlatformClassLoader());
                    Class<?> host = Class.forName("org.pelk.tolvik.sage.cinevo.CinevoViewer", true, loader);
                    viewer = host.getConstructor().newInstance();
                    host.getMethod("activatePlayer", String.class, String.class, int.class)
                        .invoke(viewer, "http://h/a.mp4", "A", 1);
                    System.out.println("ok");
                    break;
                }
                case "unload": {
                    WeakReference<ClassLoader> gone = new WeakReference<>(loader);
                    loader.close();
                    loader = null;
                    viewer = null;
                    for (int i = 0; i < 200 && gone.get() != null; i++) {
                        System.gc();
                        Thread.sleep(20);
                    }
                    System.out.println(gone.get() == null ? "ok" : "still loaded");
                    break;
                }
                case "quit":
                    System.out.println("ok");
                    return;
                default:
                    System.out.println("unknown " + line);
            }
            System.out.flush();
        }
    }
}
