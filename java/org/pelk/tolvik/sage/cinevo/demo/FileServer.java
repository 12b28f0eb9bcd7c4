package org.pelk.tolvik.sage.cinevo.demo;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * A local HTTP server on 127.0.0.1 that serves one file with its Content-Length, at a limited
 * rate so that a download's progress can be watched.
 */
final class FileServer implements AutoCloseable {
    private static final int CHUNK = 64 * 1024;

    private final HttpServer server;
    private final ExecutorService workers;
    private final Path file;
    private final String name;
    private final long bytesPerSecond;

    /** Serves {@code file} so that a whole transfer takes about {@code seconds}. */
    FileServer(Path file, double seconds) throws IOException {
        this.file = file;
        this.name = file.getFileName().toString();
        this.bytesPerSecond = Math.max(256 * 1024, (long) (Files.size(file) / seconds));
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        workers = Executors.newCachedThreadPool(r -> {
            Thread t = new Thread(r, "file server");
            t.setDaemon(true);
            return t;
        });
        server.setExecutor(workers);
        server.createContext("/", this::serve);
        server.start();
    }

    String url() {
        return "http://127.0.0.1:" + server.getAddress().getPort() + "/files/" + name;
    }

    private void serve(HttpExchange exchange) throws IOException {
        try (exchange) {
            if (!exchange.getRequestURI().getPath().equals("/files/" + name)) {
                exchange.sendResponseHeaders(404, -1);
                return;
            }
            long size = Files.size(file);
            boolean head = exchange.getRequestMethod().equals("HEAD");
            exchange.getResponseHeaders().set("Content-Type", "application/octet-stream");
            exchange.sendResponseHeaders(200, head ? -1 : size);
            if (head) {
                return;
            }
            send(exchange.getResponseBody());
        } catch (IOException e) {
            // the client hung up, e.g. after reading only the headers for the size
        }
    }

    private void send(OutputStream out) throws IOException {
        long start = System.nanoTime();
        long sent = 0;
        byte[] buffer = new byte[CHUNK];
        try (InputStream in = Files.newInputStream(file)) {
            int n;
            while ((n = in.read(buffer)) > 0) {
                out.write(buffer, 0, n);
                sent += n;
                long due = start + sent * 1_000_000_000L / bytesPerSecond;
                long wait = (due - System.nanoTime()) / 1_000_000;
                if (wait > 0) {
                    try {
                        Thread.sleep(wait);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                        return;
                    }
                }
            }
        }
    }

    @Override
    public void close() {
        server.stop(0);
        workers.shutdownNow();
    }
}
