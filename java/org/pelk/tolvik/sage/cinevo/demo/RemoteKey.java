package org.pelk.tolvik.sage.cinevo.demo;

/** The remote-control keys the demo host forwards, with the command codes the viewer knows. */
enum RemoteKey {
    SKIP_FWD(8),
    SKIP_BKWD(9),
    NEXT_KEY(11),
    PREV_KEY(12),
    VOL_UP_KEY(13),
    VOL_DN_KEY(14),
    INFO_KEY(24),
    PLAY_PAUSE_KEY(59),
    STOP_KEY(89);

    /** Seconds for one skip key. */
    static final int SKIP_SECONDS = 30;

    final int code;

    RemoteKey(int code) {
        this.code = code;
    }

    /** The argument sent with the key: the skip length for the skip keys, 0 otherwise. */
    int argument() {
        return (this == SKIP_FWD || this == SKIP_BKWD) ? SKIP_SECONDS : 0;
    }
}
