package org.pelk.tolvik.sage.cinevo.demo;

import java.util.Optional;

/**
 * Turns the bytes of a raw terminal into remote keys, one byte at a time, so that an arrow
 * key's escape sequence may arrive split over several reads.
 *
 * <pre>
 *   right / left arrow   SKIP_FWD / SKIP_BKWD (30 s)
 *   up / down arrow, + - VOL_UP_KEY / VOL_DN_KEY
 *   space                PLAY_PAUSE_KEY
 *   i                    INFO_KEY
 *   n / p                NEXT_KEY / PREV_KEY
 *   s, q, Ctrl-C, Ctrl-D STOP_KEY
 * </pre>
 */
final class KeyDecoder {
    static final String HELP = "keys: <- -> skip 30 s, space play/pause, + - volume, "
            + "i info, n/p next/previous, s stop\n"
            + "      (the viewer records the position while its display is hidden: "
            + "let it hide before s to resume there next time)";

    private enum State { PLAIN, ESCAPE, SEQUENCE }

    private State state = State.PLAIN;

    /** Feeds one byte; gives the key it completes, if any. Unknown bytes and sequences give nothing. */
    Optional<RemoteKey> feed(int b) {
        switch (state) {
            case ESCAPE:
                // ESC [ x (normal cursor mode) or ESC O x (application cursor mode)
                state = (b == '[' || b == 'O') ? State.SEQUENCE : State.PLAIN;
                return Optional.empty();
            case SEQUENCE:
                if ((b >= '0' && b <= '9') || b == ';') {
                    return Optional.empty();  // parameters, e.g. ESC [ 1 ; 5 C
                }
                state = State.PLAIN;
                return Optional.ofNullable(arrow(b));
            default:
                break;
        }
        if (b == 0x1b) {
            state = State.ESCAPE;
            return Optional.empty();
        }
        return Optional.ofNullable(switch (b) {
            case ' ' -> RemoteKey.PLAY_PAUSE_KEY;
            case '+', '=' -> RemoteKey.VOL_UP_KEY;
            case '-', '_' -> RemoteKey.VOL_DN_KEY;
            case 'i', 'I' -> RemoteKey.INFO_KEY;
            case 'n', 'N' -> RemoteKey.NEXT_KEY;
            case 'p', 'P' -> RemoteKey.PREV_KEY;
            case 's', 'S', 'q', 'Q', 3, 4 -> RemoteKey.STOP_KEY;
            default -> null;
        });
    }

    /** The key of an arrow sequence's last byte, or null. */
    private static RemoteKey arrow(int b) {
        return switch (b) {
            case 'A' -> RemoteKey.VOL_UP_KEY;
            case 'B' -> RemoteKey.VOL_DN_KEY;
            case 'C' -> RemoteKey.SKIP_FWD;
            case 'D' -> RemoteKey.SKIP_BKWD;
            default -> null;
        };
    }
}
