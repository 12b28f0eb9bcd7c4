package org.pelk.tolvik.sage.cinevo;

/**
 * The host's handle on the native library libCinevoViewerJNI: hands titles
 * to the full-screen viewer, forwards remote-control keys, keeps resume
 * positions and runs background downloads. Loading the class loads the
 * library, which starts its keep-alive heartbeat.
 */
public class CinevoViewer {
    static {
        System.loadLibrary("CinevoViewerJNI");
    }

    public CinevoViewer() {}

    /** Names the directory of the resume-position file. */
    public native void Startup(String directory);

    public native void Shutdown();

    /** Posts one remote-control command to the viewer. */
    public native void sendCommand(int code, int arg);

    /** Hands the title to play to the viewer; always 1. */
    public native int activatePlayer(String url, String title, int startPos);

    /** Sets (on) or clears the bits of mask in the viewer's status bits. */
    public native void setStatusBit(int mask, boolean on);

    /** Always 0. */
    public native int getStatus();

    /** Stored position of a title in seconds, 0 when none, -1 when the file cannot be read. */
    public native int getStartPos(String titleId);

    /** Stored title text of a title id, or null. */
    public native String getStartPosTitle(String titleId);

    public native void SetStartPos(String titleId, String title, int position, String extra);

    /** Stores the viewer's last position as the title's resume position. */
    public native void SavePlayerStartPos(String titleId, String title, String extra);

    /** 1 when the download was queued, 0 when the queue is full. */
    public native int QueueForDownload(String url, String id, String destination);

    public native int getQueueId(int slot);

    public native int getQueueBytesLoaded(int slot);

    /** Slot being downloaded, 20 when idle. */
    public native int getActiveQueueIndex();

    public native void cancelQueueItem(int slot);
}
