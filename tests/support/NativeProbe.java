import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

/**
 * Calls any of the host class's 15 native methods from a real JVM, for the
 * tests that watch the library from outside (tests/support/jvm_probe.py).
 * One request per line on stdin, one answer per line on stdout:
 *
 *   call METHOD ARG...  "ok" for a void method, "ok i N" for an int result,
 *                       "ok s TEXT" for a String result
 *   load                (with --own-loader) loads the host class, and with it
 *                       the library, through a class loader of its own
 *   unload              drops that loader and waits until the JVM has
 *                       collected it, which unloads the library: "ok", or
 *                       "still loaded"
 *   quit
 *
 * Arguments follow the method's parameter types: an int in decimal, a
 * boolean as 0 or 1, a String (and a String result) as the hex of its UTF-16
 * code units, four digits each, so that any Java string travels exactly (an
 * unpaired surrogate and U+0000 too), "-" standing for null and "=" for the
 * empty text.
 *
 * Without options the host class comes from the class path and is loaded
 * before "ready" is printed. With "--own-loader HOST_JAR" nothing is loaded
 * until "load".
 */
public final class NativeProbe {
    private static final String HOST_CLASS = "org.pelk.tolvik.sage.cinevo.CinevoViewer";

    private static URLClassLoader ownLoader;
    private static Object viewer;
    private static final Map<String, Method> natives = new HashMap<>();

    private static String text(String hex) {
        if (hex.equals("-")) return null;
        if (hex.equals("=")) return "";
        char[] units = new char[hex.length() / 4];
        for (int i = 0; i < units.length; i++) {
            units[i] = (char) Integer.parseInt(hex.substring(4 * i, 4 * i + 4), 16);
        }
        return new String(units);
    }

    private static String hex(String text) {
        if (text == null) return "-";
        if (text.isEmpty()) return "=";
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) out.append(String.format("%04x", (int) text.charAt(i)));
        return out.toString();
    }

    private static void use(Class<?> host) throws ReflectiveOperationException {
        natives.clear();
        for (Method m : host.getDeclaredMethods()) {
            if (Modifier.isNative(m.getModifiers())) natives.put(m.getName(), m);
        }
        viewer = host.getConstructor().newInstance();
    }

    private static String call(String[] w) throws ReflectiveOperationException {
        Method m = natives.get(w[1]);
        if (m == null) return "no native method " + w[1];
        Class<?>[] types = m.getParameterTypes();
        if (w.length - 2 != types.length) return "wrong argument count for " + w[1];
        Object[] args = new Object[types.length];
        for (int i = 0; i < types.length; i++) {
            String word = w[i + 2];
            if (types[i] == int.class) {
                args[i] = Integer.parseInt(word);
            } else if (types[i] == boolean.class) {
                args[i] = word.equals("1");
            } else {
                args[i] = text(word);
            }
        }
        Object result = m.invoke(viewer, args);
        if (m.getReturnType() == void.class) return "ok";
        if (m.getReturnType() == int.class) return "ok i " + result;
        return "ok s " + hex((String) result);
    }

    private static String unload() throws Exception {
        WeakReference<ClassLoader> gone = new WeakReference<>(ownLoader);
        ownLoader.close();
        ownLoader = null;
        viewer = null;
        natives.clear();
        for (int i = 0; i < 200 && gone.get() != null; i++) {
            System.gc();
            Thread.sleep(20);
        }
        return gone.get() == null ? "ok" : "still loaded";
    }

    public static void main(String[] args) throws Exception {
        URL hostJar = null;
        if (args.length == 2 && args[0].equals("--own-loader")) {
            hostJar = new File(args[1]).toURI().toURL();
        } else {
            use(Class.forName(HOST_CLASS));
        }
        System.out.println("ready");
        System.out.flush();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            String[] w = line.trim().split(" ");
            String answer;
            try {
                switch (w[0]) {
                    case "call":
                        answer = call(w);
                        break;
                    case "load":
                        ownLoader =
                                new URLClassLoader(new URL[] {hostJar}, ClassLoader.getPlatformClassLoader());
                        use(Class.forName(HOST_CLASS, true, ownLoader));
                        answer = "ok";
                        break;
                    case "unload":
                        answer = unload();
                        break;
                    case "quit":
                        System.out.println("ok");
                        System.out.flush();
                        return;
                    default:
                        answer = "unknown " + w[0];
                }
            } catch (InvocationTargetException e) {
                answer = "threw " + e.getCause();
            }
            System.out.println(answer);
            System.out.flush();
        }
    }
}
