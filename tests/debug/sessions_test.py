#!/usr/bin/env python3
"""Debugger sessions through the real binary: each runs a program with --debug-commands
and compares everything on standard error (the debugger's answers, and the run's own
lines) and the exit code with what the session expects. Also Ctrl+C while the program
waits on its input, and the command-line errors of --debug and --debug-commands.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

# A recursive sum of n, n-1, ... 0 through the parameter stack; each activation keeps
# cell 10 private with a save frame.
RECURSIVE = """PROGRAM
$(10)(3)
*[10$]<Down>
$(2)(0G)
#<End>
{Down}
?[10]
$(10)(0G)
#(10$)<Bottom>
*[10$,1-]<Down>
P(0G,10$+)
**
{Bottom}
P(0)
**
{End}
"""

# Counts cell 10 from 1 to 3, falling into the label line first and jumping to it after.
LOOP = "PROGRAM\n$(10)(1)\n{Again}\n$(10)(10$,1+)\n#(10$,3-)<Out>\n#<Again>\n{Out}\n$(2)(10$)\n"

# What help answers: one line a command.
HELP = """command break LOC (also b): stop at LOC (FILE:LINE, LINE or {label}) each time the run comes to it
command delete N (also d): remove breakpoint, watch or display N
command continue (also c, run): run until a breakpoint, a watch, a run-time error or Ctrl+C
command step [N] (also s): run N statements (1 if not given), into calls
command next (also n): run one statement, a call with all it calls
command finish: run until the current procedure returns
command until LOC (also u): run to LOC and stop there once
command watch A [B]: stop when one of the cells A to B changes
command display A [B]: show the cells A to B in the full-screen view, without stopping
command cells A [B]: the values of the data cells A to B
command print EXPR (also p): evaluate EXPR on the current stacks, changing nothing
command stack: the evaluation stack, the parameter stack and Level
command where (also bt): the call chain, innermost first, with each frame's saved cells
command list [LOC] (also l): the stored lines around LOC (default: where the program stopped)
command info breakpoints: the breakpoints, watches and displays
command quit (also q): end the run as Ctrl+C does (exit status 255)
command help [COMMAND] (also h): the commands, or what one of them does
"""

# Jumps over a line to the label that ends the program.
END_JUMP = "PROGRAM\n$(10)(1)\n#<End>\n$(2)(9)\n{End}\n"

# Break on the label, the chain of calls with their saved cells, print on the stacks, a
# watch that fires on the statement that stores, steps across a call and a jump, finish
# and next out of procedures, and the run to the end.
RECURSIVE_SESSION = ("recursion", {"rec.zk": RECURSIVE}, """
break {down}
continue
continue
where
print 0G,10$+
stack
delete 1
watch 10
continue
delete 2
step
step
step 4
step 3
finish
where
next
next
info breakpoints
continue
""", 0, """stopped at rec.zk:2: $(10)(3)
breakpoint 1 at rec.zk:6
stopped at rec.zk:6: {Down}
stopped at rec.zk:6: {Down}
frame 0 at rec.zk:6: {Down}
frame 1 at rec.zk:10: *[10$,1-]<Down>
saved cell 10 = 3
frame 2 at rec.zk:3: *[10$]<Down>
value 5
stack Sp=1: 2
params Pp=2: 2
level 6
deleted 1
watch 2 on cell 10
cell 10 changed from 3 to 2 at rec.zk:8: $(10)(0G)
stopped at rec.zk:9: #(10$)<Bottom>
deleted 2
stopped at rec.zk:10: *[10$,1-]<Down>
stopped at rec.zk:7: ?[10]
stopped at rec.zk:7: ?[10]
stopped at rec.zk:14: P(0)
stopped at rec.zk:11: P(0G,10$+)
frame 0 at rec.zk:11: P(0G,10$+)
saved cell 10 = 2
frame 1 at rec.zk:10: *[10$,1-]<Down>
saved cell 10 = 3
frame 2 at rec.zk:10: *[10$,1-]<Down>
saved cell 10 = 3
frame 3 at rec.zk:3: *[10$]<Down>
stopped at rec.zk:12: **
stopped at rec.zk:11: P(0G,10$+)
no breakpoints
exited with 0
""")

SESSIONS = [
    RECURSIVE_SESSION,
    # A breakpoint in an included file, by the name USES gives it; the chain crosses files.
    ("included file", {"main.zk": "PROGRAM\nUSES 'lib.zk'\n$(2)(5)\n*<Twice>\n",
                       "lib.zk": "#<Skip>\n{Twice}\n$(2)(1)\n$(2)(2)\n**\n{Skip}\n"}, """
break lib.zk:4
continue
where
list lib.zk:4
continue
""", 0, """stopped at lib.zk:1: #<Skip>
breakpoint 1 at lib.zk:4
stopped at lib.zk:4: $(2)(2)
frame 0 at lib.zk:4: $(2)(2)
frame 1 at main.zk:4: *<Twice>
line lib.zk:1: #<Skip>
line lib.zk:2: {Twice}
line lib.zk:3: $(2)(1)
line lib.zk:4: $(2)(2)
line lib.zk:5: **
line lib.zk:6: {Skip}
exited with 0
"""),
    # A run-time error stops with the failing statement and the stacks as the operator
    # found them; print's own failure changes nothing; continue takes the error.
    ("run-time error", {"err.zk": "PROGRAM\n$(10)(7)\n*[3]<Div>\n{Div}\n$(11)(10$,0G,3-/)\n"}, """
continue
stack
where
print 1,0/
stack
continue
""", 200, """stopped at err.zk:2: $(10)(7)
stopped at err.zk:5: $(11)(10$,0G,3-/)
failed: run-time error 200: division by zero or overflow (division by zero)
stack Sp=2: 7 0
params Pp=1:
level 2
frame 0 at err.zk:5: $(11)(10$,0G,3-/)
frame 1 at err.zk:3: *[3]<Div>
error: run-time error 200: division by zero or overflow (division by zero)
stack Sp=2: 7 0
params Pp=1:
level 2
exited with 200
zirko: err.zk:5: run-time error 200: division by zero or overflow (division by zero)
    $(11)(10$,0G,3-/)
"""),
    # A label breakpoint stops once when the run falls into the label line, and names the
    # label when a jump goes on after it; commands the debugger cannot do answer an error
    # and leave it stopped; until runs to a line; quit ends the run as Ctrl+Break does.
    ("label, errors, until, quit", {"loop.zk": LOOP}, """
break {again}
continue
step
continue
frobnicate
break {Nope}
break 99
break x.zk:1
break 1:2:x
cells 1
cells 5 4
watch 10001
delete 7
finish
step 0
print
until 8
cells 10
quit
""", 255, """stopped at loop.zk:2: $(10)(1)
breakpoint 1 at loop.zk:3
stopped at loop.zk:3: {Again}
stopped at loop.zk:4: $(10)(10$,1+)
stopped at loop.zk:3: {Again}
error: unknown command 'frobnicate': help lists the commands
error: no label {Nope}
error: no statement in loop.zk at line 99 or after it
error: no file x.zk in the program
error: not a place: '1:2:x' (FILE:LINE, LINE or {label})
error: 1 is not a data cell: they are 3 to 10000 (1 and 2 are the console's ports)
error: cells 5 4: the second cell is below the first
error: 10001 is not a data cell: they are 3 to 10000 (1 and 2 are the console's ports)
error: no breakpoint or watch 7
error: finish: the main program has no caller to return to
error: step takes a count of statements: step [N]
value 0
stopped at loop.zk:8: $(2)(10$)
cell 10 = 3
exited with 255
"""),
    # A run between breakpoints stops on a line however it comes to it: after a return,
    # after a print, at a jump's target; a display does not stop it.
    ("every way to a breakpoint", {"ways.zk": "PROGRAM\n*<P>\n$(2)(1)\n[hi]\n$(2)(2)\n#<J>\n$(2)(9)\n{J}\n"
                                              "$(2)(3)\n#<End>\n{P}\n**\n{End}\n"}, """
break 3
break 5
break 9
display 3 4
info breakpoints
continue
continue
continue
continue
""", 0, """stopped at ways.zk:2: *<P>
breakpoint 1 at ways.zk:3
breakpoint 2 at ways.zk:5
breakpoint 3 at ways.zk:9
display 4 on cells 3 to 4
breakpoint 1 at ways.zk:3
breakpoint 2 at ways.zk:5
breakpoint 3 at ways.zk:9
display 4 on cells 3 to 4
stopped at ways.zk:3: $(2)(1)
stopped at ways.zk:5: $(2)(2)
stopped at ways.zk:9: $(2)(3)
exited with 0
"""),
    # A label on the program's last line stops once however the run comes to it, though no
    # statement follows it: after a jump there (break, until) and falling into it.
    ("label on the last line, jumped to", {"end.zk": END_JUMP}, "break {end}\ncontinue\nwhere\ncontinue\n", 0,
     "stopped at end.zk:2: $(10)(1)\nbreakpoint 1 at end.zk:5\nstopped at end.zk:5: {End}\n"
     "frame 0 at end.zk:5: {End}\nexited with 0\n"),
    ("label on the last line, until", {"end.zk": END_JUMP}, "until {End}\ncells 10\ncontinue\n", 0,
     "stopped at end.zk:2: $(10)(1)\nstopped at end.zk:5: {End}\ncell 10 = 1\nexited with 0\n"),
    ("label on the last line, fallen into", {"end.zk": "PROGRAM\n$(2)(1)\n{End}\n"},
     "break {End}\ncontinue\ncontinue\n", 0,
     "stopped at end.zk:2: $(2)(1)\nbreakpoint 1 at end.zk:3\nstopped at end.zk:3: {End}\nexited with 0\n"),
    # help lists every command from the table the parser reads, and explains one by its name
    # or a short form; what it cannot explain answers an error.
    ("help", {"loop.zk": LOOP}, "help\nhelp s\nhelp nope\nhelp step next\ninfo\nstep\n", 0,
     "stopped at loop.zk:2: $(10)(1)\n" + HELP +
     "command step [N] (also s): run N statements (1 if not given), into calls\n"
     "error: no command 'nope': help lists them\n"
     "error: help takes one command: help [COMMAND]\n"
     "error: info shows the breakpoints: info breakpoints\n"
     "stopped at loop.zk:3: {Again}\nexited with 0\n"),
    # After the last command the program runs to its end without stopping.
    ("commands end", {"loop.zk": LOOP}, "step 2\n", 0, """stopped at loop.zk:2: $(10)(1)
stopped at loop.zk:4: $(10)(10$,1+)
exited with 0
"""),
]


# Command lines refused before anything runs (exit code 64), with what stderr says.
REFUSED = [
    (["--debug"], "--debug needs a terminal for its full-screen view"),
    (["--debug-commands=missing.txt"], "cannot read the debugger's commands 'missing.txt'"),
    (["--debug-commands=."], "cannot read the debugger's commands '.': Is a directory"),
    (["--debug-commands="], "--debug-commands needs a FILE"),
    (["--debug", "--debug-commands=commands.txt"], "--debug and --debug-commands exclude each other"),
    (["--debug", "--stream"], "--debug and --stream exclude each other"),
]


def refused(zirko, work):
    problems = []
    with open(os.path.join(work, "commands.txt"), "w") as f:
        f.write("continue\n")
    with open(os.path.join(work, "hello.zk"), "w") as f:
        f.write("PROGRAM\n$(2)(1)\n")
    for args, message in REFUSED:
        r = subprocess.run([zirko, "--no-wait"] + args + ["hello.zk"], cwd=work, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        if r.returncode != 64 or message not in r.stderr.decode() or r.stdout:
            problems.append(f"{' '.join(args)}: exit code {r.returncode}, stderr {r.stderr.decode()!r}")
    return problems


# Ctrl+C while the program waits on standard input (a key, a number's line) stops it at the
# waiting statement, and the read is done when the run goes on; a step from there stops at
# the next statement, though the run was between breakpoints.
WAITS = [
    ("key", "$(10)(1$)", b"x", "120"),
    ("number", "$(10)(2$)", b"42\n", "42"),
]


def asleep(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


def ctrl_c_while_waiting(zirko, work):
    problems = []
    for name, read, typed, printed in WAITS:
        d = os.path.join(work, "wait-" + name)
        os.mkdir(d)
        with open(os.path.join(d, "wait.zk"), "w") as f:
            f.write(f"PROGRAM\n[Type]\n{read}\n$(2)(10$)\n")
        with open(os.path.join(d, "commands.txt"), "w") as f:
            f.write("continue\nwhere\nstep\ncontinue\n")
        p = subprocess.Popen([zirko, "--no-wait", "--stream", "--debug-commands=commands.txt", "wait.zk"], cwd=d,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = p.stderr.readline().decode()
        # Once past its first stop the program sleeps only in the read.
        end = time.monotonic() + 30
        while not asleep(p.pid) and time.monotonic() < end:
            time.sleep(0.01)
        p.send_signal(signal.SIGINT)
        # The input only once the debugger has stopped: sooner, the read could take it first.
        got = first
        while not got.endswith(("exited with 255\n", "frame 0 at wait.zk:3: " + read + "\n")):
            line = p.stderr.readline().decode()
            if not line:
                break
            got += line
        out, err = p.communicate(input=typed, timeout=30)
        got += err.decode()
        expected = (f"stopped at wait.zk:2: [Type]\ninterrupted by Ctrl+Break\nstopped at wait.zk:3: {read}\n"
                    f"frame 0 at wait.zk:3: {read}\nstopped at wait.zk:4: $(2)(10$)\nexited with 0\n")
        if p.returncode != 0 or got != expected or printed not in out.decode().split():
            problems.append(f"{name}: exit code {p.returncode}, stderr {got!r}, stdout {out.decode()!r}")
    return problems


def run_session(zirko, work, name, files, commands, code, expected):
    d = os.path.join(work, name)
    os.mkdir(d)
    for file, text in files.items():
        with open(os.path.join(d, file), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    with open(os.path.join(d, "commands.txt"), "w", encoding="utf-8") as f:
        f.write(commands.lstrip("\n"))
    main = next(iter(files))
    r = subprocess.run([zirko, "--no-wait", "--stream", "--debug-commands=commands.txt", main], cwd=d,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    got = r.stderr.decode()
    problems = []
    if r.returncode != code:
        problems.append(f"exit code {r.returncode}, expected {code}")
    if got != expected:
        exp, out = expected.splitlines(), got.splitlines()
        for i in range(max(len(exp), len(out))):
            e = exp[i] if i < len(exp) else "<nothing>"
            o = out[i] if i < len(out) else "<nothing>"
            if e != o:
                problems.append(f"answer line {i + 1}: expected {e!r}, got {o!r}")
                break
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zirko", required=True)
    opts = ap.parse_args()
    zirko = os.path.abspath(opts.zirko)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="zirko-debug-") as work:
        for name, files, commands, code, expected in SESSIONS:
            problems = run_session(zirko, work, name, files, commands, code, expected)
            print(("FAILED: " if problems else "ok: ") + name + "".join("\n  " + p for p in problems))
            failed += bool(problems)
        for name, check in (("refused command lines", refused), ("Ctrl+C while waiting", ctrl_c_while_waiting)):
            problems = check(zirko, work)
            print(("FAILED: " if problems else "ok: ") + name + "".join("\n  " + p for p in problems))
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
