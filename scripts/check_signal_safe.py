#!/usr/bin/env python3
"""The signal-safety check: what a fatal-signal handler runs calls nothing
that may allocate, lock, print or wait on a static guard.

Usage: check_signal_safe.py NM OBJECT...

Each OBJECT (a ";"-separated list counts as several) is an object file of a
signal-safe unit; every symbol it leaves undefined is checked against the
rules below. A missing object, an object nm cannot read or one without any
symbol fails too, so that a broken build of the check cannot pass.
"""
import re
import subprocess
import sys

RULES = [
    ("the allocator", re.compile(
        r"^(malloc|calloc|realloc|reallocarray|free|aligned_alloc|posix_memalign|memalign|valloc|pvalloc|"
        r"strdup|strndup|__libc_(malloc|calloc|realloc|free|memalign))$")),
    ("operator new or delete", re.compile(r"^_Z(nw|na|dl|da)")),
    ("a throw (it allocates the exception)", re.compile(r"^(__cxa_allocate_exception|__cxa_throw|_ZSt\d+__throw_)")),
    ("stdio", re.compile(
        r"^(_IO_\w+|f?printf|v?s?n?printf|vf?printf|dprintf|vdprintf|__\w*printf_chk|puts|fputs|fputc|putc|"
        r"putchar|fwrite|fread|fopen|fdopen|freopen|fclose|fflush|fgets|fgetc|getc|getchar|f?scanf|sscanf|"
        r"__isoc\d+_\w*scanf|perror|setvbuf|setbuf|stdin|stdout|stderr)$")),
    ("a pthread mutex or lock", re.compile(r"^pthread_(mutex|rwlock|cond|spin)_")),
    ("a static guard", re.compile(r"^__cxa_guard_(acquire|release|abort)$")),
]


def broken_rule(symbol):
    name = symbol.split("@")[0]
    for what, pattern in RULES:
        if pattern.search(name):
            return what
    return None


def self_test():
    forbidden = ["malloc", "free@GLIBC_2.2.5", "_Znwm", "_ZdlPvm", "__printf_chk", "snprintf", "fopen",
                 "pthread_mutex_lock", "__cxa_guard_acquire", "_ZSt20__throw_out_of_range_fmtPKcz"]
    allowed = ["write", "memcpy", "open", "sigaction", "syscall", "clock_gettime", "process_vm_readv",
               "_ZN7menvaro10TFixedText3AddEc", "__errno_location"]
    wrong = [s for s in forbidden if not broken_rule(s)] + [s for s in allowed if broken_rule(s)]
    if wrong:
        sys.exit(f"check_signal_safe.py: its own rules misjudge {wrong}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    self_test()
    nm = sys.argv[1]
    objects = [o for arg in sys.argv[2:] for o in arg.split(";") if o]
    errors = []
    for obj in objects:
        run = subprocess.run([nm, "-P", obj], capture_output=True, text=True)
        if run.returncode != 0:
            errors.append(f"{obj}: nm failed: {run.stderr.strip()}")
            continue
        lines = [line.split() for line in run.stdout.splitlines() if line.strip()]
        if not lines:
            errors.append(f"{obj}: no symbol at all (is it the right file?)")
        # Undefined, strong or weak.
        undefined = [fields[0] for fields in lines if len(fields) > 1 and fields[1] in ("U", "w", "v")]
        for s in undefined:
            what = broken_rule(s)
            if what:
                demangled = subprocess.run(["c++filt", s], capture_output=True, text=True).stdout.strip() or s
                errors.append(f"{obj}: calls {demangled} ({what})")
    for e in errors:
        print(e)
    if errors:
        sys.exit(1)
    print(f"{len(objects)} objects: nothing a signal handler may not call")


if __name__ == "__main__":
    main()
