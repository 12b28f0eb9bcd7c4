package org.pelk.tolvik.sage.cinevo.demo;

import java.util.ArrayList;
import java.util.List;
import java.util.Optional;

/**
 * The terminal remote's decoding of raw terminal bytes: each case is the bytes typed and the
 * keys they must give, fed one byte at a time as a raw terminal delivers them.
 */
public final class KeyDecoderTest {
    private record Case(String name, String typed, List<RemoteKey> expected) {}

    private static final List<Case> CASES = List.of(
            new Case("arrows, normal cursor mode", "\u001b[C\u001b[D\u001b[A\u001b[B",
                    List.of(RemoteKey.SKIP_FWD, RemoteKey.SKIP_BKWD, RemoteKey.VOL_UP_KEY,
                            RemoteKey.VOL_DN_KEY)),
            new Case("arrows, application cursor mode", "\u001bOC\u001bOD",
                    List.of(RemoteKey.SKIP_FWD, RemoteKey.SKIP_BKWD)),
            new Case("arrow with modifier parameters", "\u001b[1;5C", List.of(RemoteKey.SKIP_FWD)),
            new Case("letters and signs", " +-inps",
                    List.of(RemoteKey.PLAY_PAUSE_KEY, RemoteKey.VOL_UP_KEY, RemoteKey.VOL_DN_KEY,
                            RemoteKey.INFO_KEY, RemoteKey.NEXT_KEY, RemoteKey.PREV_KEY, RemoteKey.STOP_KEY)),
            new Case("Ctrl-C and Ctrl-D stop (raw mode delivers them as bytes)", "\u0003\u0004",
                    List.of(RemoteKey.STOP_KEY, RemoteKey.STOP_KEY)),
            new Case("unknown keys and sequences give nothing", "xz\u001b[H\u001b[5~\r", List.of()),
            new Case("Alt+letter (escape, then the letter) is no key", "\u001bi", List.of()),
            new Case("the letter after an unknown sequence is a key again", "\u001b[Hi",
                    List.of(RemoteKey.INFO_KEY)));

    public static void main(String[] args) {
        int failed = 0;
        for (Case c : CASES) {
            KeyDecoder decoder = new KeyDecoder();
            List<RemoteKey> got = new ArrayList<>();
            for (char ch : c.typed().toCharArray()) {
                Optional<RemoteKey> key = decoder.feed(ch);
                key.ifPresent(got::add);
            }
            if (!got.equals(c.expected())) {
                failed++;
                System.out.printf("FAIL %s: expected %s, got %s%n", c.name(), c.expected(), got);
            }
        }
        // Skip keys carry 30 s, the others no argument.
        if (RemoteKey.SKIP_FWD.argument() != 30 || RemoteKey.SKIP_BKWD.argument() != 30
                || RemoteKey.VOL_UP_KEY.argument() != 0) {
            failed++;
            System.out.println("FAIL key arguments");
        }
        System.out.printf("%d of %d cases passed%n", CASES.size() + 1 - failed, CASES.size() + 1);
        System.exit(failed == 0 ? 0 : 1);
    }
}
