#!/usr/bin/env python3
"""Times runs of the window, as a user makes them: the program started with the files and
stored settings, Enter pressed once the window is up, until the last output appears. Needs a
display (DISPLAY set, for instance Xvfb) and xdotool.

usage: time-window-run.py PROGRAM CONFIG_HOME TARGET_FOLDER FILE...
Prints the seconds from Enter to the last output.
"""
import os
import subprocess
import sys
import time


def main():
    program, config_home, target, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    window = subprocess.Popen([program] + files, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        found = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--pid',
                                str(window.pid)], capture_output=True, text=True, timeout=60)
        window_id = found.stdout.split()[0]
        # Enter as soon as the window is up. A process that idles first finds the memory it is
        # about to touch slower to get on this kind of machine (the terminal tool idling a second
        # before its run pays the same), so waiting would measure that rather than the window.
        time.sleep(0.1)
        start = time.monotonic()
        # xdotool complains that a bare X server has no input focus; the key arrives anyway.
        subprocess.run(['xdotool', 'key', '--window', window_id, 'Return'], check=True,
                       stderr=subprocess.DEVNULL)
        # The window converts in list order: the last output there means all are. Looking for
        # it alone keeps the poll from reading a folder of thousands of names every few
        # milliseconds, which would hold up the window writing into that folder.
        last = os.path.join(target, os.path.basename(files[-1]))
        while not os.path.exists(last):
            time.sleep(0.005)
        print('%.3f' % (time.monotonic() - start))
    finally:
        window.terminate()
        window.wait(timeout=30)


main()
