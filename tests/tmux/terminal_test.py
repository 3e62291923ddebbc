#!/usr/bin/env python3
"""Drives zirko on a real terminal: a private tmux server runs it in a pane, keys go in
with send-keys and the screen comes back with capture-pane.

Checks: the banner at the top in its colours, the file name prompt, read line with echo,
a key read (a letter and an arrow key, which gives 0 and then 72), Ctrl+C giving "^C" and
exit code 255 (also while a program computes), the terminal modes restored after every
end, the last screen left readable, a terminal smaller than the screen (following the cursor
down and to the right) and one that grows,
the line that marks the screen's edges on a larger one, background colours from video
memory and the video BIOS (16 and 8 colours), NO_COLOR, a terminal without cursor
addressing or without ncursesw to draw on it, --trace refused onto the view's terminal (also by a name), --dump-screen, keys from the
terminal when the output is a plain stream (--stream), a source typed at the keyboard
(an empty name), ended by Ctrl+Z or Ctrl+D, or left by Ctrl+C, a named pipe as the source
shown waiting and left by Ctrl+C, a process killed by a
fault signal giving the terminal back (its modes, the main screen, the cursor, the keypad),
Ctrl+S holding a slowed program (--speed) until the next key, Ctrl+C still ending it, and
text recoloured through the DAC ports (redefined colours, given back at the end and at a
fault, or the nearest of 256 or 8), Alt with a key (Esc and the key, or 8-bit meta) read as
the PC's Alt key, the hint for a typed source off the screen, and the note that no graphics
window could be opened shown over the view for a while and kept for stderr.

Every wait polls the very check that follows it, until a generous deadline: the screen can
show a text before the rest of what is checked has been drawn.

Exit status 77 (skipped) only when tmux is missing.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77
# How long a wait polls its check before the test fails: generous, for a loaded machine and
# a sanitizer build.
DEADLINE = 30.0
# Before a command that a fault kills: no core files; a sanitizer build leaves the faults to
# the process, as a plain one does.
NO_CORE = ('ulimit -c 0; export ASAN_OPTIONS="${ASAN_OPTIONS:-}:handle_segv=0:handle_sigbus=0:handle_sigfpe=0'
           ':handle_sigill=0:handle_abort=0";')

# Reads keys for ever and shows each code as a number; only Ctrl+C ends it.
KEYS_PROGRAM = "PROGRAM\r\n[Keys:]\r\n{Loop}\r\n$(2)(1$)\r\n#<Loop>\r\n"
HELLO_PROGRAM = "PROGRAM\r\n[Hello]\r\n"
# Computes for ever without console input.
SPIN_PROGRAM = "PROGRAM\r\n[Busy]\r\n{Spin}\r\n#<Spin>\r\n"
# Backgrounds three ways: INT 10h 06h blanks rows 3-4 white on blue (1Fh), 09h writes XXX
# yellow on red (4Eh) on row 9, and a move puts B yellow on blue (1Eh) and a blinking L
# (9Eh) beside it into video memory at row 8; the cursor ends on row 11.
BACKGROUND_PROGRAM = (
    "PROGRAM\r\n"
    "$(300)(6,0,~H1F,0,2,0,3,79)\r\n~(9)(16,300)\r\n"
    "$(300)(2,0,0,0,0,0,8,0)\r\n~(9)(16,300)\r\n"
    "$(300)(9,88,0,~H4E,0,3,0,0)\r\n~(9)(16,300)\r\n"
    "$(320)(~H1E42,~H9E4C)\r\nM(~HB800,1120,S,640,4)\r\n"
    "$(300)(2,0,0,0,0,0,10,0)\r\n~(9)(16,300)\r\n"
)
# Counts for ever, looking at the keyboard (INT 16h 01h) after each number.
COUNT_PROGRAM = "PROGRAM\r\n$(100)(1)\r\n{Count}\r\n$(2)(100$)\r\n$(300)(1,0)\r\n~(9)(22,300)\r\n$(100)(100$,1+)\r\n#<Count>\r\n"
# BLUE in colour 1 and GREY in colour 7; after a key, DAC entry 1 (colour 1's) turns pure red
# through ports 3C8h/3C9h; a second key ends it.
DAC_PROGRAM = (
    "PROGRAM\r\n~(16)()\r\n$(300)('BLUE',0)\r\n$(320)('GREY',0)\r\n"
    "~(18)(1,1,1,1,300)\r\n~(18)(7,1,1,2,320)\r\n$(101)(1$)\r\n"
    "~(7)(~H3C8,1)\r\n~(7)(~H3C9,63)\r\n~(7)(~H3C9,0)\r\n~(7)(~H3C9,0)\r\n$(101)(1$)\r\n"
)
# Opens the graphics mode and waits for a key.
GRAPHICS_PROGRAM = "PROGRAM\r\n~(1)(1)\r\n$(101)(1$)\r\n"
# A line longer than a narrow terminal.
LONG_LINE = "0123456789" * 6
LONG_PROGRAM = f"PROGRAM\r\n[{LONG_LINE}]\r\n"


class Failure(Exception):
    pass


class Pane:
    def __init__(self, socket: str, workdir: str, command: str, width: int = 100, height: int = 30):
        self.socket = socket
        self.workdir = workdir
        # The shell around zirko reports whether the terminal modes came back, and the exit code.
        script = (
            f"cd {sh_quote(workdir)}; s=$(stty -g); {command}; rc=$?; "
            'if [ "$(stty -g)" = "$s" ]; then echo TTY-RESTORED; else echo TTY-CHANGED; fi; '
            'echo "EXIT=$rc"; printf RUN-OVER; sleep 600'
        )
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t", script)

    def tmux(self, *args: str) -> str:
        cmd = ["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args)
        return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout

    def screen(self, escapes: bool = False, joined: bool = False, whole: bool = False) -> list[str]:
        """The pane's rows; plain ones cut to the screen's 80 columns, without the line that
        marks the screen's edge on a larger terminal."""
        # With escapes, blanks at the end of a row are kept: they can have a background.
        args = ["capture-pane", "-p", "-t", "t"] + (["-e", "-N"] if escapes else []) + (["-J"] if joined else [])
        rows = self.tmux(*args).split("\n")
        return rows if escapes or joined or whole else [row[:80].rstrip() for row in rows]

    def flag(self, name: str) -> str:
        """A tmux format variable of the pane, such as alternate_on."""
        return self.tmux("display-message", "-p", "-t", "t", f"#{{{name}}}").strip()

    def child(self) -> int:
        """The process the pane's shell runs (env execs zirko in its place)."""
        shell = int(self.flag("pane_pid"))
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            return int(f.read().split()[0])

    def keys(self, *keys: str) -> None:
        self.tmux("send-keys", "-t", "t", *keys)

    def bytes(self, *hex_bytes: str) -> None:
        """Bytes as they are, such as a terminal's 8-bit meta sends."""
        self.tmux("send-keys", "-t", "t", "-H", *hex_bytes)

    def until(self, checks, timeout: float = DEADLINE):
        """Runs checks (a function that raises Failure) again and again until it passes, and
        gives what it returns; after the deadline its last Failure."""
        end = time.monotonic() + timeout
        while True:
            try:
                return checks()
            except Failure:
                if time.monotonic() > end:
                    raise
            time.sleep(0.05)

    def wait_for(self, text: str) -> list[str]:
        """The screen once a row holds text: for a text after which nothing else is checked
        on the same screen, or whose arrival brings what is checked with it."""
        def shown() -> list[str]:
            rows = self.screen()
            check(any(text in row for row in rows), f"{text!r} did not appear", rows)
            return rows
        return self.until(shown)

    def rows_after(self, marker: str, want: list[str], what: str) -> list[str]:
        """The screen once the rows after the first row that is marker are want."""
        def shown() -> list[str]:
            rows = self.screen()
            check(marker in rows, f"{marker!r} did not appear", rows)
            at = rows.index(marker)
            check(rows[at + 1 : at + 1 + len(want)] == want, f"{what}: {want} expected after {marker!r}", rows)
            return rows
        return self.until(shown)

    def tty_canonical(self) -> bool:
        """Whether the pane's terminal is in canonical mode (lines, not keys)."""
        fd = os.open(self.flag("pane_tty"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return bool(termios.tcgetattr(fd)[3] & termios.ICANON)
        finally:
            os.close(fd)

    def close(self) -> None:
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def sh_quote(s: str) -> str:
    return "'" + s.replace("'", "'\\''") + "'"


def check(condition: bool, what: str, rows: list[str]) -> None:
    if not condition:
        raise Failure(what + "; the screen:\n" + "\n".join(rows))


def cells(rows: list[str]) -> list[list[tuple[str, int, int]]]:
    """The characters of rows captured with escapes, each with its foreground and background
    as escape-code colour numbers (light colours 8-15); -1 for the terminal's own. A colour
    runs on from one row into the next."""
    return [[(ch, fg, bg) for ch, fg, bg, _ in row] for row in styled(rows)]


def styled(rows: list[str]) -> list[list[tuple[str, int, int, bool]]]:
    """As cells, and whether each character blinks."""
    out, fg, bg, bold, blink = [], -1, -1, False, False
    for row in rows:
        shown, i = [], 0
        while i < len(row):
            if row.startswith("\x1b[", i):
                end = row.index("m", i)
                codes = [int(p) if p else 0 for p in row[i + 2:end].split(";")]
                k = 0
                while k < len(codes):
                    c = codes[k]
                    if c == 0:
                        fg, bg, bold, blink = -1, -1, False, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c in (5, 25):
                        blink = c == 5
                    elif 30 <= c <= 37 or 90 <= c <= 97:
                        fg = c - 30 if c < 90 else c - 82
                    elif c == 39:
                        fg = -1
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif c == 49:
                        bg = -1
                    elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                        fg, bg = (codes[k + 2], bg) if c == 38 else (fg, codes[k + 2])
                        k += 2
                    k += 1
                i = end + 1
            else:
                # An 8-colour terminal shows the light colours bold.
                shown.append((row[i], fg + 8 if bold and 0 <= fg < 8 else fg, bg, blink))
                i += 1
        out.append(shown)
    return out


def row_of(rows: list[str], text: str, what: str) -> int:
    """The index of the first row that is text."""
    check(text in rows, what, rows)
    return rows.index(text)


def after_end(pane: Pane, code: int) -> list[str]:
    # The shell's last line comes after the exit code and the terminal modes' report.
    rows = pane.wait_for("RUN-OVER")
    check(f"EXIT={code}" in rows, f"exit code {code} expected", rows)
    check("TTY-RESTORED" in rows, "the terminal modes were not restored", rows)
    return rows


# Keys typed one after the other (each read before the next is typed: a lone Esc must stay
# alone), with the codes the program reads for each: the PC's.
TYPED_KEYS = (
    (["a"], ["97"]),
    (["Up"], ["0", "72"]),
    (["я"], ["239"]),
    (["F1"], ["0", "59"]),
    (["M-x"], ["0", "45"]),  # Alt+x as Esc x
    (["Escape"], ["27"]),
    (["M-1"], ["0", "120"]),
    (["M-Enter"], ["0", "28"]),
    (["hex", "f8"], ["0", "45"]),  # Alt+x as 8-bit meta: x with the eighth bit
)


def keys_scenario(pane: Pane, stream: bool = False) -> None:
    def started() -> None:
        rows = pane.screen()
        check("Keys:" in rows, "the program starts", rows)
        check(rows[0] == "    ZIRKO 3.12", "the banner must open the screen", rows)
        check(rows[6] == "Обработка...[ок]", "the load report follows the banner", rows)
        if not stream:
            coloured = pane.screen(escapes=True)
            check("\x1b[91m" in coloured[0] and "ZIRKO" in coloured[0], "the name is light red", coloured)
            check("\x1b[93m" in coloured[1], "the crown is yellow", coloured)
    pane.until(started)
    # Each key read shows the loop runs on: a broken store or jump would have ended it.
    read = []
    for keys, codes in TYPED_KEYS:
        if keys[0] == "hex":
            pane.bytes(*keys[1:])
        else:
            pane.keys(*keys)
        read += codes
        pane.rows_after("Keys:", read, f"{' '.join(keys)} reads as {' then '.join(codes)}")
    pane.keys("C-c")
    rows = after_end(pane, 255)
    # "^C" where the cursor was, then the last screen stays on the restored terminal.
    at = rows.index("Keys:") + 1 + len(read)
    check(rows[at] == "^C", "Ctrl+C shows ^C after the last key", rows)
    check(rows[0] == "    ZIRKO 3.12" and at < rows.index("TTY-RESTORED"), "the last screen stays readable", rows)


def foreign_keys_scenario(pane: Pane) -> None:
    # TERM names xterm inside tmux: Home and End come as tmux sends them ("Esc [ 1 ~"), which
    # xterm's description does not list; they still read as the PC's keys, and what follows
    # them, a lone Esc and an Alt+b (Esc b), as the PC gives them.
    pane.wait_for("Keys:")
    for key in ("Home", "End", "Escape", "M-b", "a"):
        pane.keys(key)
    pane.rows_after("Keys:", ["0", "71", "0", "79", "27", "0", "48", "97"],
                    "Home, End, Esc, Alt+b and a read as the PC keys")
    pane.keys("C-c")
    after_end(pane, 255)


def prompt_scenario(pane: Pane, stream: bool = False) -> None:
    pane.rows_after("   L L", ["Введите имя файла"], "the prompt follows the banner")
    pane.keys("hello.zkk", "Left", "BSpace", "Enter")
    pane.rows_after("Введите имя файла", ["hello.zk", "Обработка...[ок]", "Hello", "Все!!!"],
                    "the typed name is echoed, and the program runs")
    if not stream:
        def cyan() -> None:
            coloured = pane.screen(escapes=True)
            check("\x1b[96mhello.zk" in coloured[7], "the name is typed in light cyan", coloured)
        pane.until(cyan)
    pane.keys("Enter")
    rows = after_end(pane, 0)
    check(rows[:2] == ["    ZIRKO 3.12", "      \\ | /"], "the last screen stays readable", rows)


TYPING_HINT = "zirko: type the program; Ctrl+Z and Enter, or Ctrl+D on an empty line, end it"


def stdin_source_scenario(pane: Pane, stream: bool = False, end: str = "ctrl-z") -> None:
    # An empty name reads the source from the keyboard: each line echoed from the line after
    # "Обработка...", Ctrl+Z and Enter (or Ctrl+D on an empty line) end it; Ctrl+C ends the
    # process while it is typed. A hint says how to end it, off the screen the program has:
    # over the view while the source is typed, or on stderr in the stream.
    pane.wait_for("Введите имя файла")
    pane.keys("Enter")
    pane.keys("PROGRAM", "Enter", "[Typed]", "Enter")
    echo = ["PROGRAM", "[Typed]"]
    pane.rows_after("Обработка...", [TYPING_HINT] + echo if stream else echo,
                    "the typed source is echoed on lines of its own")
    if not stream:
        pane.until(lambda: check(TYPING_HINT in pane.screen(), "the view shows how to end the source", pane.screen()))
    if end == "ctrl-c":
        pane.keys("C-c")
        rows = after_end(pane, 255)
        check(rows[rows.index("[Typed]") + 1] == "^C", "Ctrl+C shows ^C", rows)
        return
    if end == "ctrl-z":
        pane.keys("C-z")
        pane.wait_for("^Z")
        pane.keys("Enter")
    else:
        pane.keys("C-d")
    want = ["^Z", "[ок]", "Typed", "Все!!!"] if end == "ctrl-z" else ["[ок]", "Typed", "Все!!!"]
    pane.rows_after("[Typed]", want, "the typed program runs")
    if not stream:
        pane.until(lambda: check(TYPING_HINT not in pane.screen(), "the hint goes once the source is read",
                                 pane.screen()))
    pane.keys("Enter")
    after_end(pane, 0)


def typed_hint_moves_scenario(pane: Pane) -> None:
    # 80x25: the hint covers the view's last row while the typing is above the middle, and
    # moves to the top row once the typing goes below it; the row it left shows the screen.
    pane.wait_for("Введите имя файла")
    pane.keys("Enter", "PROGRAM", "Enter")
    pane.until(lambda: check(pane.screen()[24] == TYPING_HINT, "the hint is on the last row", pane.screen()))
    lines = [f"[Line {n}]" for n in range(8)]
    for line in lines:
        pane.keys(line, "Enter")

    def moved() -> None:
        rows = pane.screen()
        check(rows[rows.index("PROGRAM") + 1 : rows.index("PROGRAM") + 9] == lines, "the lines are echoed", rows)
        check(rows[0] == TYPING_HINT and rows[24] == "", "the hint moves to the top row, away from the typing", rows)
    pane.until(moved)
    pane.keys("C-d")
    pane.wait_for("Все!!!")
    pane.keys("Enter")
    after_end(pane, 0)


def named_pipe_scenario(pane: Pane) -> None:
    # A source that is a named pipe without a writer: the view shows the wait, and Ctrl+C
    # ends it.
    pane.wait_for("Обработка...")
    pane.keys("C-c")
    rows = after_end(pane, 255)
    check("Обработка...^C" in rows, "Ctrl+C shows ^C", rows)


def runaway_scenario(pane: Pane) -> None:
    # What a computing program wrote shows without any wait for input, and Ctrl+C stops it
    # in its loop (a broken jump would have ended the loop with "Все!!!").
    pane.wait_for("Busy")
    pane.keys("C-c")
    rows = after_end(pane, 255)
    check(rows[rows.index("Busy") + 1] == "^C", "Ctrl+C shows ^C after the program's line", rows)
    check("Все!!!" not in rows, "the loop ran until Ctrl+C", rows)


def last_number(pane: Pane) -> int:
    numbers = [int(row) for row in pane.screen() if row.isdigit()]
    return numbers[-1] if numbers else 0


def count_beyond(pane: Pane, number: int) -> None:
    def counted() -> None:
        check(last_number(pane) > number, f"the count did not pass {number}", pane.screen())
    pane.until(counted)


def count_held(pane: Pane) -> int:
    """The number the count stands at once it has stood still for 1.5 s (about 15 numbers at
    its speed): held."""
    end = time.monotonic() + DEADLINE
    shown, since = last_number(pane), time.monotonic()
    while True:
        now, number = time.monotonic(), last_number(pane)
        if number != shown:
            shown, since = number, now
        elif now - since >= 1.5:
            return number
        if now > end:
            raise Failure("Ctrl+S did not hold the count; the screen:\n" + "\n".join(pane.screen()))
        time.sleep(0.05)


def hold_scenario(pane: Pane, stream: bool = False) -> None:
    # At --speed=50 the program counts about ten numbers a second; Ctrl+S holds it, the next
    # key (which the program does not get) lets it go on, and Ctrl+C ends a held run at once.
    count_beyond(pane, 3)
    pane.keys("C-s")
    held = count_held(pane)
    pane.keys("x")
    count_beyond(pane, held + 3)
    pane.keys("C-s")
    count_held(pane)
    pane.keys("C-c")
    after_end(pane, 255)


def suspend_scenario(pane: Pane, command: str) -> None:
    # Ctrl+Z gives the shell a sane terminal; after fg the keys are read raw again.
    pane.keys(command, "Enter")
    pane.wait_for("Keys:")
    pane.keys("C-z")
    pane.wait_for("Stopped")
    pane.keys("stty -a | grep -c -w -- -icanon", "Enter")

    def counted() -> list[str]:
        rows = pane.screen()
        at = max([i for i, row in enumerate(rows) if "stty -a" in row], default=len(rows))
        check(at + 1 < len(rows) and rows[at + 1].isdigit(), "grep counts", rows)
        return rows[at + 1 :]
    rows = pane.until(counted)
    check(rows[0] == "0", "the stopped program leaves the terminal canonical", rows)
    pane.keys("fg", "Enter")
    # fg names the job once it has the shell's own modes back: from then on, raw again is
    # the program's doing.
    pane.until(lambda: check(sum(command in row for row in pane.screen(joined=True)) >= 3, "fg names the job",
                             pane.screen()))
    pane.until(lambda: check(not pane.tty_canonical(), "after fg the keys are read raw again", pane.screen()))
    pane.keys("b")
    pane.until(lambda: check("98" in pane.screen(), "the key after fg reads", pane.screen()))
    pane.keys("C-c")
    pane.rows_after("98", ["^C"], "Ctrl+C shows ^C")


def crash_scenario(pane: Pane, signame: str, stream: bool = False) -> None:
    # A fault signal kills the process, which gives the terminal back first.
    rows = pane.wait_for("Keys:")
    check(pane.flag("alternate_on") == ("0" if stream else "1"), "the view is on the alternate screen", rows)
    kill_and_check_given_back(pane, signame)


def kill_and_check_given_back(pane: Pane, signame: str) -> None:
    number = getattr(signal, "SIG" + signame)
    os.kill(pane.child(), number)
    rows = after_end(pane, 128 + number)
    modes = {name: pane.flag(name) for name in ("alternate_on", "cursor_flag", "keypad_cursor_flag")}
    check(modes == {"alternate_on": "0", "cursor_flag": "1", "keypad_cursor_flag": "0"},
          f"SIG{signame}: the main screen, the cursor shown and the keypad's normal mode come back; got {modes}", rows)


def small_terminal_scenario(pane: Pane) -> None:
    # Eight rows: the view follows the cursor (on row 10 of the screen), so it starts at row 3.
    def short() -> None:
        rows = pane.screen()
        check(rows[0] == '      /"""\\', "a short terminal shows the rows around the cursor", rows)
        check(rows[6] == "Все!!!", "the last rows are in view", rows)
    pane.until(short)
    pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")

    def grown() -> None:
        rows = pane.screen()
        check(rows[0] == "    ZIRKO 3.12" and rows[8] == "Все!!!", "a grown terminal shows the whole screen", rows)
    pane.until(grown)
    pane.keys("Enter")
    after_end(pane, 0)


def narrow_typing_scenario(pane: Pane) -> None:
    # 40x8: a name typed past the 40th column keeps the cursor in view, the columns before
    # it passing out at the left.
    pane.wait_for("Введите имя файла")
    typed = "0123456789" * 5
    pane.keys(typed)

    def followed() -> None:
        rows = pane.screen()
        check(rows[7] == typed[11:], "the view follows the cursor to the right", rows)
        check(pane.flag("cursor_x") == "39", "the cursor is on the last column", rows)
    pane.until(followed)
    pane.keys("C-c")
    after_end(pane, 255)


def no_colour_scenario(pane: Pane) -> None:
    pane.wait_for("Все!!!")
    coloured = "\n".join(pane.screen(escapes=True))
    check("\x1b[" not in coloured, "NO_COLOR: no colours", coloured.split("\n"))
    pane.keys("Enter")
    after_end(pane, 0)
    coloured = "\n".join(pane.screen(escapes=True))
    check("\x1b[" not in coloured, "NO_COLOR: the last screen is left without colours", coloured.split("\n"))


BLUE, RED, YELLOW, WHITE = 4, 1, 11, 15  # escape-code colour numbers


def check_backgrounds(rows: list[str], what: str, foregrounds: bool = True) -> None:
    """Rows 3-4 white on blue, B and a blinking L yellow on blue on row 8, XXX yellow on red
    on row 9."""
    blinks = [blink for _, _, _, blink in styled(rows)[7][:2]]
    check(blinks == [False, True], f"{what}: L blinks, B does not; got {blinks}", rows)
    shown = cells(rows)
    for r in (2, 3):
        check(len(shown[r]) >= 80 and all(bg == BLUE for _, _, bg in shown[r][:80]), f"{what}: row {r + 1} is blue", rows)
    placed = shown[7][:1] + shown[8][:3]
    want = [("B", YELLOW, BLUE)] + [("X", YELLOW, RED)] * 3
    if not foregrounds:
        placed, want = [(ch, bg) for ch, _, bg in placed], [(ch, bg) for ch, _, bg in want]
    check(placed == want, f"{what}: B on blue and XXX on red, in yellow; got {placed}", rows)


def backgrounds_scenario(pane: Pane, eight: bool = False) -> None:
    def placed() -> None:
        rows = pane.screen()
        check("Все!!!" in rows, "the program ends", rows)
        check(rows[7].startswith("BL") and rows[8].startswith("XXX"), "B, L and XXX are placed", rows)
        # Blank cells carry no foreground worth comparing; an 8-colour terminal's white is bold.
        check_backgrounds(pane.screen(escapes=True), "the view", foregrounds=True)
    pane.until(placed)
    pane.keys("Enter")
    after_end(pane, 0)
    # The copy left for the scrollback keeps the backgrounds; its blue rows run to column 80.
    printed = pane.screen(escapes=True)
    check_backgrounds(printed, "the last screen", foregrounds=not eight)


def dac_scenario(pane: Pane, dac: str, end: str = "key") -> None:
    """A program recolours text through the DAC: a terminal that can change its colours
    (initc) gets colour 4, which blue is drawn in, redefined, and its own colours back at
    the end, also when a fault ends the process; others draw the text in the nearest colour
    they have: the red of the 256-colour cube, or red itself."""
    pane.wait_for("BLUE")
    raw = os.path.join(pane.workdir, f"raw-{dac}-{end}")
    pane.tmux("pipe-pane", "-o", "-t", "t", f"cat > {sh_quote(raw)}")
    # The pipe's reader is there before the colours change.
    pane.until(lambda: check(os.path.exists(raw), "pipe-pane starts its reader", pane.screen()))
    pane.keys("a")
    redefine = "\x1b]4;4;rgb:FF/00/00"
    want = {"redefine": BLUE, "cube": 196, "eight": RED}[dac]
    deadline = time.monotonic() + DEADLINE
    while True:
        rows = pane.screen(escapes=True)
        shown = cells(rows)
        sent = open(raw, encoding="latin-1").read() if os.path.exists(raw) else ""
        if shown[0][0][1] == want and (dac != "redefine" or redefine in sent):
            break
        if time.monotonic() > deadline:
            raise Failure(f"BLUE is not drawn in {want} after the DAC change ({sent!r}); the screen:\n" + "\n".join(rows))
        time.sleep(0.05)
    check(shown[1][0][1] == 7, "GREY keeps the terminal's own colour", rows)
    if end == "segv":
        os.kill(pane.child(), signal.SIGSEGV)
        after_end(pane, 128 + signal.SIGSEGV)
    else:
        pane.keys("b")
        after_end(pane, 0)
    sent = open(raw, encoding="latin-1").read()
    gave_back = "\x1b]104" in sent[sent.index(redefine):] if dac == "redefine" else "\x1b]104" not in sent
    check(gave_back, "the terminal's own colours come back at the end, and only when they were changed", [repr(sent)])


def frame_scenario(pane: Pane) -> None:
    # 100x30: the screen keeps the top-left corner; a line marks its right and bottom edges.
    def framed() -> None:
        rows = pane.screen(whole=True)
        check(any(row.startswith("Все!!!") for row in rows), "the program ends", rows)
        check(rows[0] == "    ZIRKO 3.12" + " " * 66 + "│", "the screen's right edge is marked", rows)
        check(all(len(r) > 80 and r[80] == "│" for r in rows[:25]), "the right edge runs down 25 rows", rows)
        check(rows[25] == "─" * 80 + "┘", "the bottom edge runs under the screen", rows)
    pane.until(framed)
    pane.keys("Enter")
    after_end(pane, 0)
    rows = pane.screen(whole=True)
    check("│" not in "".join(rows) and "─" not in "".join(rows), "the marks stay out of the last screen", rows)


def narrow_end_scenario(pane: Pane) -> None:
    # 40x8: the last screen is printed cut to 40 columns, and a notice says why the view
    # showed only part of the screen.
    pane.wait_for("Все!!!")
    pane.keys("Enter")
    rows = after_end(pane, 0)
    at = row_of(rows, LONG_LINE[:40], "the long line is cut")
    check(rows[at + 1] == "Все!!!", "the long line is cut, not wrapped", rows)
    joined = " ".join(pane.screen(joined=True))
    check("smaller than the 80x25 screen: the view followed the cursor" in joined, "the notice is shown", rows)


def dumb_terminal_scenario(pane: Pane, why: str = "", coloured: bool = False) -> None:
    # No cursor addressing, or no library to draw with: the plain stream, one line after
    # another, after the reason when it is not the terminal's own; in colour where the
    # terminal shows colours.
    pane.rows_after("Обработка...[ок]", ["Hello", "Все!!!"], "the stream shows line by line")
    rows = pane.screen()
    top = ([why] if why else []) + ["    ZIRKO 3.12"]
    check([row.rstrip() for row in pane.screen(joined=True)[:len(top)]] == top, "the banner on top, below the reason", rows)
    escapes = "\n".join(pane.screen(escapes=True))
    check(("\x1b[" in escapes) == coloured, "colours" if coloured else "no colours", escapes.split("\n"))
    pane.keys("Enter")
    after_end(pane, 0)


def trace_scenario(pane: Pane, option: str) -> None:
    # --trace to the terminal is refused before the view starts; redirected, it works.
    rows = after_end(pane, 64)
    check(any(f"use {option}=FILE or --stream" in row for row in rows), "the refusal names the ways out", rows)
    check(not any("ZIRKO" in row for row in rows), "nothing ran", rows)


def trace_redirected_scenario(pane: Pane) -> None:
    after_end(pane, 0)
    for name in ("trace.txt", "stderr.txt"):
        with open(os.path.join(pane.workdir, name), encoding="utf-8") as f:
            text = f.read()
        check("hello.zk:2: [Hello]" in text, f"the trace is in {name}", text.split("\n"))


def dump_scenario(pane: Pane) -> None:
    # The dump on standard output follows the view once the terminal is given back, in place
    # of the copy of the last screen.
    pane.wait_for("Все!!!")
    pane.keys("Enter")
    rows = after_end(pane, 0)
    check(rows.count("    ZIRKO 3.12") == 1, "the screen is printed once", rows)
    check("\x1b[" not in "\n".join(pane.screen(escapes=True)[:12]), "the dump is plain text", rows)
    at = row_of(rows, "Hello", "the dump holds the program's line")
    check(rows[at + 1] == "Все!!!" and rows[at + 2] == "TTY-RESTORED", "the dump ends at the last line written", rows)


NO_WINDOW = "zirko: no graphics window: "


def no_window_scenario(pane: Pane) -> None:
    # 80x25, no display: the note that no window could be opened shows over the view's last
    # rows (the cursor is near the top) when the graphics mode opens, goes after a few
    # seconds, and is on stderr after the end once.
    def noted() -> None:
        rows = pane.screen()
        check(any(row.startswith(NO_WINDOW) for row in rows[20:]), "the view shows the note at the bottom", rows)
        check(pane.flag("alternate_on") == "1", "the view is on", rows)
    pane.until(noted)

    def gone() -> None:
        rows = pane.screen()
        check(rows[6] == "Обработка...[ок]" and rows[7:25] == [""] * 18, "the note goes, the rows it covered back", rows)
    pane.until(gone)
    pane.keys("a")
    after_end(pane, 0)
    joined = pane.screen(joined=True)
    said = [row for row in joined if row.startswith(NO_WINDOW)]
    check(len(said) == 1 and joined.index(said[0]) > joined.index("Обработка...[ок]"),
          "the note is on stderr after the last screen, once", joined)


def dump_break_scenario(pane: Pane) -> None:
    pane.wait_for("Keys:")
    pane.keys("C-c")
    after_end(pane, 255)
    with open(os.path.join(pane.workdir, "dump.txt"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    check(lines[0] == "    ZIRKO 3.12" and lines[-1] == "" and lines[-2].endswith("^C"),
          "Ctrl+C leaves the screen in the dump file", lines)


def zirko_to_test(doc: str) -> str | None:
    """The binary named by --zirko, or None (the test skips) without tmux."""
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zirko", required=True)
    opts = ap.parse_args()
    if not shutil.which("tmux"):
        print("tmux is not installed")
        return None
    return os.path.abspath(opts.zirko)


def main() -> int:
    zirko = zirko_to_test(__doc__)
    if zirko is None:
        return SKIP
    # A terminal type with 16 colours or more, so that light red shows as its own colour.
    known = lambda t: not shutil.which("infocmp") or subprocess.run(["infocmp", t], capture_output=True).returncode == 0
    term = next((t for t in ("tmux-256color", "screen-256color", "xterm-256color") if known(t)), None)
    if term is None:
        print("FAILED: no terminal description with 256 colours (tmux-256color, screen-256color, xterm-256color)")
        return 1
    run = f"env LANG=C.UTF-8 TERM={term} {sh_quote(zirko)}"
    eight = "xterm" if known("xterm") else None  # 8 colours, 64 pairs
    shell = f"env -i PATH=/usr/bin:/bin TERM={term} bash --norc -i"
    with tempfile.TemporaryDirectory(prefix="zirko-tmux-") as work:
        programs = (("keys.zk", KEYS_PROGRAM), ("hello.zk", HELLO_PROGRAM), ("spin.zk", SPIN_PROGRAM),
                    ("background.zk", BACKGROUND_PROGRAM), ("long.zk", LONG_PROGRAM), ("count.zk", COUNT_PROGRAM),
                    ("dac.zk", DAC_PROGRAM), ("graphics.zk", GRAPHICS_PROGRAM))
        for name, text in programs:
            with open(os.path.join(work, name), "w", encoding="ascii", newline="") as f:
                f.write(text)
        os.mkfifo(os.path.join(work, "pipe.zk"))
        # An ncursesw that cannot be loaded: an empty file found first under its name.
        os.mkdir(os.path.join(work, "broken"))
        open(os.path.join(work, "broken", "libncursesw.so.6"), "w").close()
        scenarios = [
            ("keys", f"{run} keys.zk", keys_scenario, {}),
            ("keys, TERM of another terminal", f"env LANG=C.UTF-8 TERM=xterm-256color {sh_quote(zirko)} keys.zk",
             foreign_keys_scenario, {}),
            ("prompt", run, prompt_scenario, {}),
            ("runaway program", f"{run} spin.zk", runaway_scenario, {}),
            ("named pipe source, Ctrl+C", f"{run} pipe.zk", named_pipe_scenario, {}),
            ("Ctrl+S hold", f"{run} --speed=50 count.zk", hold_scenario, {}),
            ("stream Ctrl+S hold", f"{run} --stream --speed=50 count.zk", hold_scenario, {"stream": True}),
            ("small terminal", f"{run} hello.zk", small_terminal_scenario, {"width": 40, "height": 8}),
            ("narrow terminal, typing", run, narrow_typing_scenario, {"width": 40, "height": 8}),
            ("no colour", f"env NO_COLOR=1 {run} hello.zk", no_colour_scenario, {}),
            ("backgrounds", f"{run} background.zk", backgrounds_scenario, {}),
            ("frame", f"{run} hello.zk", frame_scenario, {}),
            ("narrow end", f"{run} long.zk", narrow_end_scenario, {"width": 40, "height": 8}),
            ("dumb terminal", f"env LANG=C.UTF-8 TERM=dumb {sh_quote(zirko)} hello.zk", dumb_terminal_scenario, {}),
            ("no ncursesw", f"env LD_LIBRARY_PATH=broken {run} hello.zk", dumb_terminal_scenario,
             {"why": "zirko: the full-screen view needs ncursesw (libncursesw.so.6), which cannot be loaded: "
                     "the console is a plain stream", "coloured": True}),
            ("stream in colour", f"{run} --stream hello.zk", dumb_terminal_scenario, {"coloured": True}),
            ("stream, NO_COLOR", f"env NO_COLOR=1 {run} --stream hello.zk", dumb_terminal_scenario, {}),
            ("trace refused", f"{run} --trace hello.zk", lambda pane: trace_scenario(pane, "--trace"), {}),
            ("trace-ops refused", f"{run} --trace-ops hello.zk", lambda pane: trace_scenario(pane, "--trace-ops"), {}),
            # The same terminal by a name: its own device, or the controlling terminal.
            ("trace to the terminal by name refused", f"{run} --trace=$(tty) hello.zk",
             lambda pane: trace_scenario(pane, "--trace"), {}),
            ("trace-ops to /dev/tty refused", f"{run} --trace-ops=/dev/tty hello.zk",
             lambda pane: trace_scenario(pane, "--trace-ops"), {}),
            ("trace redirected", f"{run} --no-wait --trace=trace.txt hello.zk && {run} --no-wait --trace hello.zk 2>stderr.txt",
             trace_redirected_scenario, {}),
            ("dump", f"{run} --dump-screen hello.zk", dump_scenario, {}),
            ("dump at Ctrl+C", f"{run} --dump-screen=dump.txt keys.zk", dump_break_scenario, {}),
            ("no window", f"{run} --write-driver >/dev/null && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER {run} --no-wait "
             "graphics.zk", no_window_scenario, {"width": 80, "height": 25}),
            # Keys from the terminal while the output is a plain stream.
            ("stream suspend", shell, suspend_scenario, {"command": f"{run} --stream keys.zk"}),
            ("stream keys", f"{run} --stream keys.zk", keys_scenario, {"stream": True}),
            ("stream prompt", f"{run} --stream", prompt_scenario, {"stream": True}),
            ("typed source", run, stdin_source_scenario, {}),
            ("typed source, Ctrl+C", run, stdin_source_scenario, {"end": "ctrl-c"}),
            ("typed source, the hint moving", run, typed_hint_moves_scenario, {"width": 80, "height": 25}),
            ("stream typed source, Ctrl+D", f"{run} --stream", stdin_source_scenario, {"stream": True, "end": "ctrl-d"}),
            ("stream typed source, Ctrl+Z", f"{run} --stream", stdin_source_scenario, {"stream": True}),
            ("stream keys killed by SIGSEGV", f"{NO_CORE} {run} --stream keys.zk", crash_scenario,
             {"signame": "SEGV", "stream": True}),
        ]
        for signame in ("SEGV", "BUS", "ABRT", "FPE", "ILL"):
            scenarios.append((f"killed by SIG{signame}", f"{NO_CORE} {run} keys.zk", crash_scenario, {"signame": signame}))
        # DAC recolouring on each kind of terminal there is a description for.
        has_initc = lambda t: "initc=" in subprocess.run(["infocmp", t], capture_output=True, text=True).stdout
        if shutil.which("infocmp"):
            for t, dac in (("tmux-256color", "cube"), ("screen-256color", "cube"), ("xterm-256color", "redefine"),
                           ("xterm", "eight")):
                if known(t) and has_initc(t) == (dac == "redefine"):
                    dac_run = f"env LANG=C.UTF-8 TERM={t} {sh_quote(zirko)} --no-wait dac.zk"
                    scenarios.append((f"DAC colours, {t}", dac_run, dac_scenario, {"dac": dac}))
                    if dac == "redefine":
                        scenarios.append((f"DAC colours, {t}, killed by SIGSEGV", f"{NO_CORE} {dac_run}", dac_scenario,
                                          {"dac": dac, "end": "segv"}))
        if eight:
            scenarios.append(("backgrounds, 8 colours", run.replace(f"TERM={term}", f"TERM={eight}") + " background.zk",
                              backgrounds_scenario, {"eight": True}))
        return run_scenarios(work, scenarios)


def run_scenarios(work: str, scenarios: list) -> int:
    """Each (label, command, scenario, extra) in a pane of its own, until one fails: extra's
    width and height size the pane, the rest goes to the scenario. The exit status."""
    for number, (label, command, scenario, extra) in enumerate(scenarios):
        size = {k: v for k, v in extra.items() if k in ("width", "height")}
        flags = {k: v for k, v in extra.items() if k not in size}
        # A server of our own, its socket in the temporary directory.
        pane = Pane(os.path.join(work, f"tmux{number}"), work, command, **size)
        try:
            scenario(pane, **flags)
            print(f"ok: {label}")
        except Failure as e:
            print(f"FAILED: {label}: {e}")
            return 1
        finally:
            pane.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
