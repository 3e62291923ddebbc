#!/usr/bin/env python3
"""The full-screen debugger (--debug) on a real terminal, driven inside tmux as the
console's tests drive it: F7 steps, F2 sets a breakpoint on the cursor's line, F9 runs to
it, Alt+F5 shows the program's own screen until a key, ':' takes a command, Ctrl+C while
the program runs or waits for a key comes back to the debugger (a second one ends the run),
and F10 quits with the terminal given back, as a fault signal that kills the debugger does.
At 80x25 the call chain and the title keep their line numbers however long the file's
name, and help's answers wrap and scroll.

Exit status 77 (skipped) only when tmux is missing.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_test import (NO_CORE, SKIP, Failure, Pane, after_end, check, kill_and_check_given_back,  # noqa: E402
                           run_scenarios, sh_quote, zirko_to_test)

RECURSIVE = ("PROGRAM\r\n$(10)(3)\r\n*[10$]<Down>\r\n$(2)(0G)\r\n#<End>\r\n{Down}\r\n?[10]\r\n$(10)(0G)\r\n"
             "#(10$)<Bottom>\r\n*[10$,1-]<Down>\r\nP(0G,10$+)\r\n**\r\n{Bottom}\r\nP(0)\r\n**\r\n{End}\r\n")
# Prints, then computes for ever.
SPIN = "PROGRAM\r\n[Spinning]\r\n{Spin}\r\n$(10)(10$,1+)\r\n#<Spin>\r\n"
# Waits for a key, then writes its code.
WAIT = "PROGRAM\r\n[Type a key]\r\n$(10)(1$)\r\n$(2)(10$)\r\n"
# A folder whose name with the file's is longer than the title and the call chain have room for.
LONG_FOLDER = "a-folder-with-a-rather-long-name/and-one-more"  # the whole name within 64 bytes
HELP_BREAK = "command break LOC (also b): stop at LOC (FILE:LINE, LINE or {label}) each time the run comes to it"


def row_with(rows: list[str], text: str) -> str:
    return next((r for r in rows if text in r), "")


def shows(pane: Pane, *checks) -> list[str]:
    """The screen once every (condition, what) of checks holds on it; the view is drawn in
    pieces, so a wait for one part of it (such as the title) would check the rest too early."""
    def shown() -> list[str]:
        rows = pane.screen(whole=True)
        for condition, what in checks:
            check(condition(rows), what, rows)
        return rows
    return pane.until(shown)


def at_title(text: str):
    return lambda rows: text in rows[0], f"the title shows {text!r}"


def has_row(text: str):
    return lambda rows: row_with(rows, text) != "", f"a row shows {text!r}"


def program_shows(text: str):
    """The program's own screen, the debugger's view gone, with a row that is text (the
    source pane shows the program's texts too)."""
    return lambda rows: text in [r.rstrip() for r in rows] and not any("ZIRKO debugger" in r for r in rows), \
        f"the program's screen with the row {text!r}"


def prompt(pane: Pane, command: str) -> None:
    """A command at the ':' prompt, once the prompt shows."""
    pane.keys(":")
    shows(pane, (lambda rows: rows[24].rstrip() == ":", "the ':' prompt"))
    pane.keys(command, "Enter")


def answers(rows: list[str]) -> list[str]:
    """The rows of the answers' pane at 80x25: below its header, left of the statements run last."""
    head = next((i for i, r in enumerate(rows) if r.startswith(" Answers")), None)
    return [r[:53].rstrip() for r in rows[head + 1:23]] if head is not None else [""]


def wait_asleep_in_read(pane: Pane) -> None:
    """Until the program has written its prompt and sleeps: in the read, the only wait after it."""
    def asleep(rows: list[str]) -> bool:
        with open(f"/proc/{pane.child()}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"
    shows(pane, program_shows("Type a key"), (asleep, "the program's wait for a key"))


def stepping_scenario(pane: Pane) -> None:
    shows(pane, at_title("rec.zk:2"),
          (lambda rows: " >   2 $(10)(3)" in row_with(rows, "$(10)(3)"), "the statement about to run is marked"))
    pane.keys("F7")
    shows(pane, at_title("rec.zk:3"), has_row("rec.zk:2 $(10)(3)"))  # the last statements list the step
    pane.keys("Down", "Down", "Down", "F2")  # the cursor from line 3 to {Down}, line 6
    shows(pane, has_row("breakpoint 1 at rec.zk:6"),
          (lambda rows: row_with(rows, "{Down}").startswith("*    6 {Down}"), "the breakpoint is marked on its line"))
    pane.keys("F9")
    shows(pane, at_title("rec.zk:6"), at_title("Level 2"), at_title("Pp 2"),
          has_row("#1 rec.zk:3"),  # the call chain names the caller
          has_row("Params Pp=2: 3"))  # the parameter stack holds the argument
    pane.keys("M-F5")  # Alt+F5: the program's own screen
    shows(pane, program_shows("Обработка...[ок]"))
    pane.keys("x")
    shows(pane, at_title("ZIRKO debugger"))
    prompt(pane, "print 0G,10$+")
    shows(pane, has_row("value 6"))  # the argument 3 and cell 10, which the main program set to 3
    pane.keys("F10")
    after_end(pane, 255)
    check(pane.flag("alternate_on") == "0", "the alternate screen is left", pane.screen())


def break_scenario(pane: Pane) -> None:
    shows(pane, at_title("spin.zk:2"))
    pane.keys("F9")
    shows(pane, program_shows("Spinning"))  # running: a Ctrl+C while still stopped would end the run
    pane.keys("C-c")
    shows(pane, at_title("ZIRKO debugger"), has_row("interrupted by Ctrl+Break"))  # Ctrl+C comes back to the debugger
    pane.keys("F10")
    after_end(pane, 255)


def layout_scenario(pane: Pane) -> None:
    shows(pane, at_title("rec.zk:2"))
    prompt(pane, "break {Down}")
    shows(pane, has_row("breakpoint 1 at"))
    pane.keys("F9")
    shows(pane, at_title("Level 2"))
    pane.keys("F9")  # the second call, from within the first

    def calls(rows: list[str]) -> list[str]:
        return [r[54:].rstrip() for r in rows if r[54:].startswith(" #")]
    shows(pane, at_title("Level 6"),
          (lambda rows: rows[0].startswith(" ZIRKO debugger  \u2026") and "/rec.zk:6  Level 6  Sp" in rows[0],
           "the title shortens the file's name from the left and keeps the line"),
          (lambda rows: [c[:5] for c in calls(rows)] == [" #0 \u2026", " #1 \u2026", " #2 \u2026"]
           and [c.rsplit(":", 1)[1] for c in calls(rows)] == ["6", "10", "3"]
           and all(len(c) <= 26 and "rec.zk:" in c for c in calls(rows)),
           "each caller keeps its line number in the column"))
    prompt(pane, "help")
    # The answers from their first line, each wrapped at the pane's edge.
    shows(pane, (lambda rows: answers(rows)[0].startswith("command break"), "help's first answer"),
          (lambda rows: answers(rows)[1].startswith("  ") and answers(rows)[0] + " " + answers(rows)[1].strip()
           == HELP_BREAK, "the long answer goes on in the row below"),
          (lambda rows: not any("unknown command" in r for r in rows), "help is a command"))
    pane.keys("Tab", "NPage", "NPage", "NPage")  # the rest of them, a page at a time
    shows(pane, (lambda rows: any(r.startswith("command help [COMMAND]") for r in answers(rows)), "help's last answer"),
          (lambda rows: "Tab: source" in row_with(rows, " Answers"), "the header names the keys that scroll"))
    prompt(pane, "help s")
    shows(pane, (lambda rows: answers(rows)[-2:] == ["command step [N] (also s): run N statements (1 if not",
                                                     "  given), into calls"], "the answer to help s"))
    pane.keys("F10")
    after_end(pane, 255)


def wait_scenario(pane: Pane) -> None:
    shows(pane, at_title("wait.zk:2"))
    pane.keys("F9")
    wait_asleep_in_read(pane)
    pane.keys("C-c")
    shows(pane, at_title("wait.zk:3"),  # Ctrl+C in the read stops at the reading statement
          (lambda rows: " >   3 $(10)(1$)" in row_with(rows, "$(10)(1$)"), "the reading statement is marked"),
          has_row("interrupted by Ctrl+Break"))
    pane.keys("F9")  # the read again, for the key typed now
    wait_asleep_in_read(pane)
    pane.keys("x")
    shows(pane, program_shows("120"), program_shows("Type a key"))  # the program reads the key after the stop
    pane.keys("Enter")
    after_end(pane, 0)


def twice_scenario(pane: Pane) -> None:
    shows(pane, at_title("wait.zk:2"))
    pane.keys("F9")
    wait_asleep_in_read(pane)
    pane.keys("C-c")
    shows(pane, has_row("interrupted by Ctrl+Break"))
    pane.keys("C-c")
    after_end(pane, 255)


def end_scenario(pane: Pane) -> None:
    # The wait for Enter after the program's end belongs to no statement: Ctrl+C ends the run.
    shows(pane, at_title("rec.zk:2"))
    pane.keys("F9")
    shows(pane, program_shows("Все!!!"))
    pane.keys("C-c")
    after_end(pane, 255)


def crash_scenario(pane: Pane, signame: str) -> None:
    # The debugger's view draws over the console's; a fault gives the terminal back all the same.
    shows(pane, at_title("rec.zk:2"),
          (lambda rows: pane.flag("alternate_on") == "1", "the debugger is on the alternate screen"))
    kill_and_check_given_back(pane, signame)


def main() -> int:
    zirko = zirko_to_test(__doc__)
    if zirko is None:
        return SKIP
    run = f"env LANG=C.UTF-8 TERM=xterm-256color {sh_quote(zirko)} --debug"
    with tempfile.TemporaryDirectory(prefix="zirko-tmux-debug-") as work:
        long = os.path.join(LONG_FOLDER, "rec.zk")
        os.makedirs(os.path.join(work, LONG_FOLDER))
        for name, text in (("rec.zk", RECURSIVE), ("spin.zk", SPIN), ("wait.zk", WAIT), (long, RECURSIVE)):
            with open(os.path.join(work, name), "w", encoding="ascii", newline="") as f:
                f.write(text)
        size = {"width": 80, "height": 25}
        scenarios = [("stepping", f"{run} rec.zk", stepping_scenario, size),
                     ("Ctrl+C while running", f"{run} spin.zk", break_scenario, size),
                     ("layout and help at 80x25", f"{run} {long}", layout_scenario, size),
                     ("Ctrl+C while waiting for a key", f"{run} wait.zk", wait_scenario, size),
                     ("Ctrl+C twice", f"{run} wait.zk", twice_scenario, size),
                     ("Ctrl+C at the end's wait", f"{run} rec.zk", end_scenario, size)]
        scenarios += [(f"killed by SIG{s}", f"{NO_CORE} {run} rec.zk", crash_scenario, {"signame": s, **size})
                      for s in ("SEGV", "ABRT")]
        return run_scenarios(work, scenarios)


if __name__ == "__main__":
    sys.exit(main())
