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
import time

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


def title(pane: Pane) -> str:
    return pane.screen(whole=True)[0]


def wait_title(pane: Pane, text: str) -> list[str]:
    end = time.monotonic() + 5
    while text not in title(pane):
        if time.monotonic() > end:
            raise Failure(f"the title never showed {text!r}; the screen:\n" + "\n".join(pane.screen(whole=True)))
        time.sleep(0.05)
    return pane.screen(whole=True)


def row_with(rows: list[str], text: str) -> str:
    return next((r for r in rows if text in r), "")


def wait_until(pane: Pane, condition, what: str) -> list[str]:
    """Polls the screen until condition(rows) holds."""
    end = time.monotonic() + 20
    while True:
        rows = pane.screen()
        if condition(rows):
            return rows
        if time.monotonic() > end:
            raise Failure(f"{what} never came")
        time.sleep(0.05)


def prompt(pane: Pane, command: str) -> None:
    """A command at the ':' prompt, once the prompt shows."""
    pane.keys(":")
    wait_until(pane, lambda rows: rows[24] == ":", "the ':' prompt")
    pane.keys(command, "Enter")


def answers(rows: list[str]) -> list[str]:
    """The rows of the answers' pane at 80x25: below its header, left of the statements run last."""
    head = next(i for i, r in enumerate(rows) if r.startswith(" Answers"))
    return [r[:53].rstrip() for r in rows[head + 1:23]]


def wait_asleep_in_read(pane: Pane) -> None:
    """Until the program has written its prompt and sleeps: in the read, the only wait after it."""
    def asleep(rows: list[str]) -> bool:
        with open(f"/proc/{pane.child()}/stat") as f:
            return "Type a key" in rows and f.read().rsplit(")", 1)[1].split()[0] == "S"
    wait_until(pane, asleep, "the program's wait for a key")


def stepping_scenario(pane: Pane) -> None:
    rows = wait_title(pane, "rec.zk:2")
    check(" >   2 $(10)(3)" in row_with(rows, "$(10)(3)"), "the statement about to run is marked", rows)
    pane.keys("F7")
    rows = wait_title(pane, "rec.zk:3")
    check("rec.zk:2 $(10)(3)" in row_with(rows, "rec.zk:2 $(10)(3)"), "the last statements list the step", rows)
    pane.keys("Down", "Down", "Down", "F2")  # the cursor from line 3 to {Down}, line 6
    rows = pane.wait_for("breakpoint 1 at rec.zk:6")
    check(row_with(rows, "{Down}").startswith("*    6 {Down}"), "the breakpoint is marked on its line", rows)
    pane.keys("F9")
    rows = wait_title(pane, "rec.zk:6")
    check("Level 2" in rows[0] and "Pp 2" in rows[0], "Level and Pp in the title", rows)
    check(row_with(rows, "#1 rec.zk:3") != "", "the call chain names the caller", rows)
    check(row_with(rows, "Params Pp=2: 3") != "", "the parameter stack holds the argument", rows)
    pane.keys("M-F5")  # Alt+F5: the program's own screen
    rows = pane.wait_for("Обработка...[ок]")
    check(not any("ZIRKO debugger" in r for r in rows), "the debugger is gone while the screen shows", rows)
    pane.keys("x")
    wait_title(pane, "ZIRKO debugger")
    prompt(pane, "print 0G,10$+")
    pane.wait_for("value 6")  # the argument 3 and cell 10, which the main program set to 3
    pane.keys("F10")
    after_end(pane, 255)
    check(pane.flag("alternate_on") == "0", "the alternate screen is left", pane.screen())


def break_scenario(pane: Pane) -> None:
    wait_title(pane, "spin.zk:2")
    pane.keys("F9")
    pane.wait_for("Spinning")
    pane.keys("C-c")
    rows = pane.wait_for("interrupted by Ctrl+Break")
    check("ZIRKO debugger" in rows[0], "Ctrl+C comes back to the debugger", rows)
    pane.keys("F10")
    after_end(pane, 255)


def layout_scenario(pane: Pane) -> None:
    wait_title(pane, "rec.zk:2")
    prompt(pane, "break {Down}")
    pane.wait_for("breakpoint 1 at")
    pane.keys("F9")
    wait_title(pane, "Level 2")
    pane.keys("F9")  # the second call, from within the first
    rows = wait_title(pane, "Level 6")
    check(rows[0].startswith(" ZIRKO debugger  \u2026") and "/rec.zk:6  Level 6  Sp" in rows[0],
          "the title shortens the file's name from the left and keeps the line", rows)
    calls = [r[54:] for r in rows if r[54:].startswith(" #")]
    expected = [" #0 \u2026", " #1 \u2026", " #2 \u2026"]
    check([c[:5] for c in calls] == expected and [c.rsplit(":", 1)[1] for c in calls] == ["6", "10", "3"]
          and all(len(c) <= 26 and "rec.zk:" in c for c in calls),
          "each caller keeps its line number in the column", rows)
    prompt(pane, "help")
    # The answers from their first line, each wrapped at the pane's edge.
    rows = wait_until(pane, lambda rows: answers(rows)[0].startswith("command break"), "help's first answer")
    shown = answers(rows)
    check(shown[1].startswith("  ") and (shown[0] + " " + shown[1].strip()) == HELP_BREAK,
          "the long answer goes on in the row below", rows)
    check(not any("unknown command" in r for r in rows), "help is a command", rows)
    pane.keys("Tab", "NPage", "NPage", "NPage")  # the rest of them, a page at a time
    rows = wait_until(pane, lambda rows: any(r.startswith("command help [COMMAND]") for r in answers(rows)),
                      "help's last answer")
    check("Tab: source" in row_with(rows, " Answers"), "the header names the keys that scroll", rows)
    prompt(pane, "help s")
    wait_until(pane, lambda rows: answers(rows)[-2:] == ["command step [N] (also s): run N statements (1 if not",
                                                          "  given), into calls"], "the answer to help s")
    pane.keys("F10")
    after_end(pane, 255)


def wait_scenario(pane: Pane) -> None:
    wait_title(pane, "wait.zk:2")
    pane.keys("F9")
    wait_asleep_in_read(pane)
    pane.keys("C-c")
    rows = wait_title(pane, "wait.zk:3")
    check(" >   3 $(10)(1$)" in row_with(rows, "$(10)(1$)") and row_with(rows, "interrupted by Ctrl+Break") != "",
          "Ctrl+C in the read stops at the reading statement", rows)
    pane.keys("F9")  # the read again, for the key typed now
    wait_until(pane, lambda rows: not any("ZIRKO debugger" in r for r in rows), "the program's screen")
    pane.keys("x")
    rows = pane.wait_for("120")
    check("Type a key" in rows, "the program reads the key after the stop", rows)
    pane.keys("Enter")
    after_end(pane, 0)


def twice_scenario(pane: Pane) -> None:
    wait_title(pane, "wait.zk:2")
    pane.keys("F9")
    wait_asleep_in_read(pane)
    pane.keys("C-c")
    pane.wait_for("interrupted by Ctrl+Break")
    pane.keys("C-c")
    after_end(pane, 255)


def end_scenario(pane: Pane) -> None:
    # The wait for Enter after the program's end belongs to no statement: Ctrl+C ends the run.
    wait_title(pane, "rec.zk:2")
    pane.keys("F9")
    pane.wait_for("Все!!!")
    pane.keys("C-c")
    after_end(pane, 255)


def crash_scenario(pane: Pane, signame: str) -> None:
    # The debugger's view draws over the console's; a fault gives the terminal back all the same.
    rows = wait_title(pane, "rec.zk:2")
    check(pane.flag("alternate_on") == "1", "the debugger is on the alternate screen", rows)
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
