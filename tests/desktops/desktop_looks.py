"""What the desktop tests look at from outside on a running X session: the
desktop's panels (dock windows, IceWM's own taskbar, sway's bar), the stacking
and focus that the window manager keeps, RandR's monitors, and colours in
screenshots."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import run, window_info  # noqa: E402


def ids(text):
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text)]


def dock_windows():
    """Every managed dock window (tint2, xfce4-panel, lxpanel ...)."""
    return [w for w in ids(run("xprop", "-root", "_NET_CLIENT_LIST"))
            if "_NET_WM_WINDOW_TYPE_DOCK" in run("xprop", "-id", str(w), "_NET_WM_WINDOW_TYPE")]


def own_taskbars():
    """Taskbars that the window manager draws itself (IceWM's "TaskBar"), as windows of the tree."""
    return [int(m, 16) for m in re.findall(r"(0x[0-9a-f]+) \"TaskBar\": \(\"icewm\" \"TaskBar\"\)",
                                            run("xwininfo", "-root", "-tree"))]


def panels():
    """Every desktop panel shown now: {window: info}."""
    found = {}
    for w in dock_windows() + own_taskbars():
        info = window_info(w)
        if info["mapped"]:
            found[w] = info
    return found


def sway_bar():
    """sway's bar, drawn by the compositor's swaybar and no X window: (x, y, w, h, (r, g, b)).
    Its place is the part of the output that the workspace leaves out (the bar's zone)."""
    output = json.loads(run("swaymsg", "-r", "-t", "get_outputs"))[0]["rect"]
    space = json.loads(run("swaymsg", "-r", "-t", "get_workspaces"))[0]["rect"]
    bar = json.loads(run("swaymsg", "-r", "-t", "get_bar_config", json.loads(run("swaymsg", "-r", "-t", "get_bar_config"))[0]))
    colour = bar["colors"]["background"].lstrip("#")
    x, w = output["x"], output["width"]
    if space["y"] > output["y"]:
        y, h = output["y"], space["y"] - output["y"]
    else:
        y, h = space["y"] + space["height"], output["y"] + output["height"] - space["y"] - space["height"]
    return x, y, w, h, tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def mapped(window):
    return window_info(window)["mapped"]


def active_window():
    got = ids(run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
    return got[0] if got else 0


def focus_in(window):
    """Whether the keyboard focus is on the window or one of its children (AWT focuses a proxy)."""
    focus = run("xdotool", "getwindowfocus").strip()
    if not focus.isdigit():
        return False
    focus = int(focus)
    return focus == window or focus in ids(run("xwininfo", "-id", str(window), "-tree").split("child", 1)[-1])


def stacking():
    return ids(run("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))


def net_wm_state(window):
    return run("xprop", "-id", str(window), "_NET_WM_STATE")


def win_layer(window):
    """IceWM's layer of the window (_WIN_LAYER), -1 when not set."""
    m = re.search(r"= (\d+)", run("xprop", "-id", str(window), "_WIN_LAYER"))
    return int(m.group(1)) if m else -1


def frame_extents(window):
    """(left, right, top, bottom) of the window manager's frame, 0s when unknown."""
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)


def monitors():
    """RandR's monitors: [(x, y, width, height, primary)]."""
    found = []
    for m in re.finditer(r"^\s*\d+: (\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", run("xrandr", "--listmonitors"), re.M):
        found.append((int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)), "*" in m.group(1)))
    return found


def primary_monitor(size):
    listed = monitors()
    for m in listed:
        if m[4]:
            return m[:4]
    return listed[0][:4] if listed else (0, 0, size[0], size[1])


def clip_rect(rect, bounds):
    """The part of rect (x, y, w, h) inside bounds (x, y, w, h); None when nothing."""
    x0, y0 = max(rect[0], bounds[0]), max(rect[1], bounds[1])
    x1 = min(rect[0] + rect[2], bounds[0] + bounds[2])
    y1 = min(rect[1] + rect[3], bounds[1] + bounds[3])
    return (x0, y0, x1 - x0, y1 - y0) if x1 > x0 and y1 > y0 else None


def pixel(shot, x, y):
    i = (y * shot.width + x) * 3
    return shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2]


def dominant_colour(shot, rect, step=2):
    """The most common colour in rect (x, y, w, h) of a screenshot."""
    counts = {}
    x, y, w, h = rect
    for yy in range(max(y, 0), min(y + h, shot.height), step):
        for xx in range(max(x, 0), min(x + w, shot.width), step):
            c = pixel(shot, xx, yy)
            counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get) if counts else None


def colour_pixels(shot, rect, colour, tolerance=4):
    """How many pixels of rect have this colour (each channel within tolerance)."""
    x, y, w, h = rect
    r0, g0, b0 = colour
    hits = 0
    p = shot.pixels
    for yy in range(max(y, 0), min(y + h, shot.height)):
        row = yy * shot.width * 3
        for xx in range(max(x, 0), min(x + w, shot.width)):
            i = row + 3 * xx
            if abs(p[i] - r0) <= tolerance and abs(p[i + 1] - g0) <= tolerance and abs(p[i + 2] - b0) <= tolerance:
                hits += 1
    return hits


HUES = ("red", "yellow", "green", "cyan", "blue", "magenta")


def picture_colours(shot, rect, step=4):
    """What of the test clip's picture shows in rect (x, y, w, h), sampled every step pixels:
    (sampled, colourful, {hue: pixels}). The clip (ffmpeg's testsrc2) is mostly six full
    colour bars, red to cyan. A pixel is colourful when its channels lie far apart, and
    counts for the primary or secondary colour nearest to its hue."""
    hues = dict.fromkeys(HUES, 0)
    sampled = colourful = 0
    x, y, w, h = rect
    p = shot.pixels
    for yy in range(max(y, 0), min(y + h, shot.height), step):
        row = yy * shot.width * 3
        for xx in range(max(x, 0), min(x + w, shot.width), step):
            i = row + 3 * xx
            r, g, b = p[i], p[i + 1], p[i + 2]
            sampled += 1
            top, low = max(r, g, b), min(r, g, b)
            if top - low < 100:
                continue
            colourful += 1
            if top == r:
                hue = (g - b) / (top - low)
            elif top == g:
                hue = 2 + (b - r) / (top - low)
            else:
                hue = 4 + (r - g) / (top - low)
            hues[HUES[round(hue) % 6]] += 1
    return sampled, colourful, hues
