"""The built executable keeps the functions a launch runs together, ahead of
the rest of its code, and the read-only data they read ahead of the rest of
its data, as launch-order.ld lists them: the code and data of a launch stay
a few 64 KiB windows of the file instead of most of it.

    launch-code-comes-first.py <executable> <launch-order.ld>

Fails when the list was not applied (the link without it, or the code built
without a section per function or per object: they then lie anywhere), when
the launch's data landed in the code's segment (executable, and mapped with
the code), and when the list has gone stale (most of its functions no longer
exist: run scripts/launch-order again).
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
data_addresses = {}
for line in subprocess.run(["nm", "--defined-only", executable], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] in "tTwW":
        addresses.setdefault(fields[2], int(fields[0], 16))
    elif len(fields) == 3 and fields[1] in "rRvV":
        data_addresses.setdefault(fields[2], int(fields[0], 16))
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

# The data: the objects the list names (its string literals have no symbol to
# find them by), in .rodata.launch, which comes first in the read-only data's
# own segment.
listed_data = re.findall(r"^\s*\S*\(\.rodata\.([\w.$]+)\)\s*$", open(order).read(), re.M)
if not listed_data:
    sys.exit(f"{order} lists no data")
if ".rodata.launch" not in sections:
    sys.exit(f"{executable} has no .rodata.launch section: the data list was not applied to its link")
data_start, data_size = sections[".rodata.launch"]
if data_start >= sections[".rodata"][0]:
    sys.exit(f".rodata.launch at {data_start:#x} comes after .rodata at {sections['.rodata'][0]:#x}")
for line in subprocess.run(["readelf", "-lW", executable], capture_output=True, text=True, check=True).stdout.splitlines():
    match = re.match(r"^\s*LOAD\s+\S+\s+0x([0-9a-f]+)\s+\S+\s+\S+\s+0x([0-9a-f]+)\s+(.*?)\s+0x[0-9a-f]+$", line)
    if match and int(match.group(1), 16) <= data_start < int(match.group(1), 16) + int(match.group(2), 16):
        if "E" in match.group(3):
            sys.exit(f".rodata.launch lies in an executable segment ({match.group(3).strip()}): it was mapped with the code")
        break
else:
    sys.exit(".rodata.launch lies in no loaded segment")
objects = [name for name in listed_data if name in data_addresses]
objects_inside = [name for name in objects if data_start <= data_addresses[name] < data_start + data_size]
print(f"{len(listed_data)} data sections listed, {len(objects)} of them named objects, {len(objects_inside)} "
      f"in .rodata.launch ({data_size / 1024:.0f} KiB of {(data_size + sections['.rodata'][1]) / 1024:.0f} KiB)")
if not objects:
    sys.exit("the data list names no object the executable defines: run scripts/launch-order again")
if len(objects) - len(objects_inside) > len(objects) / 20:
    outside_data = [name for name in objects if name not in objects_inside]
    sys.exit(f"{len(outside_data)} listed objects lie outside .rodata.launch, e.g. {outside_data[:3]}")
