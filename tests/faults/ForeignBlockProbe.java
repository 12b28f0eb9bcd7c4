import org.pelk.tolvik.sage.cinevo.CinevoViewer;

/**
 * Calls every native method once or more, as a host would, and prints each
 * result as "name=value", one per line, then "done". Arguments: the store
 * directory, a URL to download and the destination of the download.
 */
public final class ForeignBlockProbe {
    private static void say(String name, Object value) {
        System.out.println(name + "=" + value);
        System.out.flush();
    }

    public static void main(String[] args) throws Exception {
        String dir = args[0], url = args[1], dest = args[2];
        CinevoViewer viewer = new CinevoViewer();

        viewer.Startup(dir);
        say("getStatus", viewer.getStatus());
        viewer.sendCommand(5, 6);
        viewer.sendCommand(Integer.MIN_VALUE, Integer.MAX_VALUE);
        say("activatePlayer", viewer.activatePlayer("http://h/x.mp4", "X", 5));
        say("activatePlayerNull", viewer.activatePlayer(null, null, -1));
        viewer.setStatusBit(3, true);
        viewer.setStatusBit(-1, false);

        say("getStartPosMissing", viewer.getStartPos("1"));
        viewer.SavePlayerStartPos("1", "One", "e");
        say("getStartPos1", viewer.getStartPos("1"));
        say("getStartPosTitle1", viewer.getStartPosTitle("1"));
        viewer.SetStartPos("2", "Two", 99, "x");
        say("getStartPos2", viewer.getStartPos("2"));
        say("getStartPosTitleNone", viewer.getStartPosTitle("3"));

        say("QueueForDownload", viewer.QueueForDownload(url, "7", dest));
        long deadline = System.currentTimeMillis() + 20000;
        while ((viewer.getQueueId(0) != 0 || viewer.getActiveQueueIndex() != 20)
               && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
        say("getQueueId0", viewer.getQueueId(0));
        say("getActiveQueueIndex", viewer.getActiveQueueIndex());
        say("getQueueBytesLoaded0", viewer.getQueueBytesLoaded(0));
        say("getQueueBytesLoadedOutside", viewer.getQueueBytesLoaded(-1) + viewer.getQueueBytesLoaded(20));
        say("getQueueIdOutside", viewer.getQueueId(Integer.MIN_VALUE) + viewer.getQueueId(99));
        viewer.cancelQueueItem(-3);
        viewer.cancelQueueItem(20);
        viewer.Shutdown();
        say("done", 1);
    }
}
