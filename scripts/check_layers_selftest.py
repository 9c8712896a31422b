#!/usr/bin/env python3
"""The layering check catches a circle between the logger's parts.

Usage: check_layers_selftest.py SOURCE_DIR

Copies the logger's top folder, plants an upward include in its lowest part
and checks that the order of parts names exactly that line, while the copy
as it stands passes.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def main():
    source_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as temp:
        logger = os.path.join(temp, check_layers.LOGGER)
        os.makedirs(logger)
        for f in os.listdir(os.path.join(source_dir, check_layers.LOGGER)):
            if f.endswith((".h", ".cpp")):
                shutil.copy(os.path.join(source_dir, check_layers.LOGGER, f), logger)
        if check_layers.check_logger_parts(temp):
            print("the logger's files break its order of parts as they stand")
            return 1
        lowest = next(iter(check_layers.LOGGER_PARTS[0]))
        highest = next(iter(check_layers.LOGGER_PARTS[-1]))
        planted = os.path.join(logger, lowest + ".cpp")
        with open(planted, "a", encoding="utf-8") as out:
            out.write(f'#include "{highest}.h"\n')
        errors = check_layers.check_logger_parts(temp)
        if len(errors) != 1 or f"{lowest}.cpp" not in errors[0] or f"{highest}.h" not in errors[0]:
            print(f"a planted include of {highest}.h in {lowest}.cpp gave: {errors}")
            return 1
    print("an include against the order of the logger's parts is caught")
    return 0


if __name__ == "__main__":
    sys.exit(main())
