#!/usr/bin/env python3
"""Runs the examples of README.md and docs/*.md as they are written.

    check_doc_examples.py SOURCE_DIR BUILD_DIR DEMO_DB_DIR

- A block marked ```ui-script PROGRAM [no-database] is a UI script: it runs
  headless in PROGRAM (Pelgrane or Storvik, copied into a folder of its own)
  with the demo database, a settings file naming it and a folder standing
  for the handheld; with no-database the settings name a folder without the
  database. The program must end with status 0 and every screenshot the
  script names must be there.
- A block marked ```c is a C program, built by the command line of the next
  block that begins with "cc ", run in a folder that looks like the top of
  the source tree after a build (usb_device/ and build/release/ in it).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# The demo's own writer of the settings file (demo/settings.sh), so that the
# examples run against the settings the demo gives.
SETTINGS_WRITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'demo', 'settings.sh')

PROGRAMS = {
    'Pelgrane': ['updater/Pelgrane', 'updater/librapi.so'],
    'Storvik': ['backup_tool/Storvik'],
}


def blocks(path):
    """The fenced blocks of a Markdown file: (info string, text, line)."""
    found = []
    info, text, start = None, [], 0
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if line.startswith('```'):
                if info is None:
                    info, text, start = line[3:].strip(), [], number
                else:
                    found.append((info, ''.join(text), start))
                    info = None
            elif info is not None:
                text.append(line)
    return found


def run_script(where, words, script, build, demo_db):
    program = words[1]
    work = tempfile.mkdtemp(prefix='doc-example-')
    try:
        os.makedirs(os.path.join(work, 'bin'))
        for f in PROGRAMS[program]:
            shutil.copy2(os.path.join(build, f), os.path.join(work, 'bin'))
        server = os.path.join(work, 'server')
        os.makedirs(server)
        if 'no-database' not in words:
            shutil.copy2(os.path.join(demo_db, 'Velkoranth.db'), server)
        os.makedirs(os.path.join(work, 'handheld', 'Program Files', 'Menvaro餐点'))
        subprocess.run(['bash', '-c', '. "$0" && write_demo_settings "$1" "$2" "$2"', SETTINGS_WRITER,
                        os.path.join(work, 'registry.reg'), server], check=True)
        with open(os.path.join(work, 'example.script'), 'w', encoding='utf-8') as f:
            f.write(script)
        env = dict(os.environ, MENVARO_UI='headless', MENVARO_REGISTRY=os.path.join(work, 'registry.reg'),
                   MENVARO_DEVICE_ROOT=os.path.join(work, 'handheld'), XDG_RUNTIME_DIR=work,
                   MENVARO_UI_SCRIPT=os.path.join(work, 'example.script'))
        done = subprocess.run([os.path.join(work, 'bin', program)], cwd=work, env=env, capture_output=True,
                              text=True, timeout=120)
        if done.returncode != 0:
            return f'{where}: {program} ended with status {done.returncode}: {done.stderr.strip()}'
        for shot in re.findall(r'^screenshot \S+ "([^"]+)"', script, re.M):
            if not os.path.isfile(os.path.join(work, shot)):
                return f'{where}: the screenshot {shot} was not written'
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def build_c(where, source, command, root, build):
    work = tempfile.mkdtemp(prefix='doc-example-')
    try:
        os.symlink(os.path.join(root, 'usb_device'), os.path.join(work, 'usb_device'))
        os.makedirs(os.path.join(work, 'build'))
        os.symlink(build, os.path.join(work, 'build', 'release'))
        name = next(w for w in command.split() if w.endswith('.c'))
        with open(os.path.join(work, name), 'w', encoding='utf-8') as f:
            f.write(source)
        done = subprocess.run(['sh', '-c', command], cwd=work, capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            return f'{where}: "{command}" failed: {done.stderr.strip()}'
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    root, build, demo_db = (os.path.abspath(a) for a in sys.argv[1:4])
    pages = [os.path.join(root, 'README.md')] + sorted(
        os.path.join(root, 'docs', p) for p in os.listdir(os.path.join(root, 'docs')) if p.endswith('.md'))
    failures, ran = [], 0
    for page in pages:
        found = blocks(page)
        for i, (info, text, line) in enumerate(found):
            where = f'{os.path.relpath(page, root)}:{line}'
            words = info.split()
            if words[:1] == ['ui-script']:
                failures.append(run_script(where, words, text, build, demo_db))
                ran += 1
            elif words[:1] == ['c']:
                command = next((t.strip() for _, t, _ in found[i + 1:] if t.startswith('cc ')), None)
                if command is None:
                    failures.append(f'{where}: no "cc" line follows the C example')
                else:
                    failures.append(build_c(where, text, command, root, build))
                ran += 1
    failures = [f for f in failures if f]
    for f in failures:
        print(f, file=sys.stderr)
    print(f'{ran} examples, {len(failures)} failed')
    return 1 if failures or ran == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
