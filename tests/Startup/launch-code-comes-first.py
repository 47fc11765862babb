"""The built executable keeps the functions a launch runs together, ahead of
the rest of its code, as launch-order.ld lists them: the code of a launch
stays a few 64 KiB windows of the file instead of most of it.

    launch-code-comes-first.py <executable> <launch-order.ld>

Fails when the list was not applied (the link without it, or the code built
without a section per function: the functions then lie anywhere), and when
the list has gone stale (most of its functions no longer exist: run
scripts/launch-order again).
"""
import re
import subprocess
import sys

executable, order = sys.argv[1:]

# One function a line, by its name, then any other name of its section.
listed = re.findall(r"^\s*\*\(\.text\.([^\s)]+)[^)]*\)\s*$", open(order).read(), re.M)
listed = [name for name in listed if name != "startup"]  # the constructors' own line
if not listed:
    sys.exit(f"{order} lists no function")

sections = {}
for line in subprocess.run(["readelf", "-SW", executable], capture_output=True, text=True, check=True).stdout.splitlines():
    match = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s", line)
    if match:
        sections[match.group(1)] = (int(match.group(2), 16), int(match.group(3), 16))
if ".text.launch" not in sections:
    sys.exit(f"{executable} has no .text.launch section: the list was not applied to its link")
start, size = sections[".text.launch"]
text_start, text_size = sections[".text"]
if start >= text_start:
    sys.exit(f".text.launch at {start:#x} comes after .text at {text_start:#x}")

addresses = {}
for line in subprocess.run(["nm", "--defined-only", executable], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] in "tTwW":
        addresses.setdefault(fields[2], int(fields[0], 16))
defined = [name for name in listed if name in addresses]
inside = [name for name in defined if start <= addresses[name] < start + size]
outside = [name for name in defined if name not in inside]

print(f"{len(listed)} functions listed, {len(defined)} defined, {len(inside)} in .text.launch "
      f"({size / 1024:.0f} KiB of {text_size / 1024:.0f} KiB)")
if len(defined) < len(listed) / 2:
    sys.exit("most of the listed functions no longer exist: run scripts/launch-order again")
# A function defined twice (a static one of the same name in two files) may
# lie in its other copy; more than a few out means the list did not apply.
if len(outside) > len(defined) / 20:
    sys.exit(f"{len(outside)} listed functions lie outside .text.launch, e.g. {outside[:3]}")
