#!/usr/bin/env python3
"""Writes a large event script for the scriptpack benchmark.

gen.py OUT_FILE [SIZE_MB]
    about SIZE_MB (default 10) of constants, labels, nested blocks, comments of both kinds and
    skipped sections, with commands that fill most of the 64 KiB image and 999 messages.
gen.py OUT_FILE --names SHAPE COUNT ORDER
    COUNT names of one kind, all in the root scope: SHAPE is "defines" (#define), "labels"
    (label statements, each with a label header line) or "strings" (one command per distinct
    string argument); ORDER is "ordered" (ascending, as generated scripts name things) or
    "shuffled" (the same names in a fixed random order)."""
import argparse
import random


def event_script(target):
    rng = random.Random(1)
    parts = ['// generated event script\n', '#comm SAY 1\n#comm GOTO 2\n#comm WAIT 3\n#comm SET 4\n']
    size = sum(map(len, parts))
    code = 0
    CODE_LIMIT = 36_000  # bytes of command records; strings and messages take most of the rest
    unit = 0
    while size < target:
        unit += 1
        lines = []
        lines.append('/* scene %d: set-up of the actors and the camera, kept for the writers */\n' % unit)
        lines.append('{\n')
        for k in range(8):
            lines.append('#define k%d_%d %d  // local constant\n' % (unit, k, rng.randrange(4000)))
        label = ('s' if unit % 50 == 0 else '') + 'l%d' % unit  # every 50th goes to the label header
        lines.append('label(%s)\n' % label)
        lines.append('{\n#define inner %d\n/* nested block */\n' % unit)
        if code + 34 <= CODE_LIMIT and unit % 3 == 0:
            lines.append('SAY(k%d_1, "line [inner]", %%2)\nGOTO(%s, k%d_7)\nWAIT(inner, 10, 20)\n'
                         % (unit, label, unit))
            code += 10 + 8 + 10
        lines.append('}\n')
        lines.append('#if 0\nSET(this is skipped, "text", 1 2 3)\n#endif\n')
        lines.append('}\n')
        text = ''.join(lines)
        parts.append(text)
        size += len(text)
    for n in range(999):
        parts.append('#mess %d "m%03d"\n' % (n, n))
    return ''.join(parts)


def names_script(shape, count, order):
    numbers = list(range(count))
    if order == 'shuffled':
        random.Random(2).shuffle(numbers)
    if shape == 'defines':
        lines = ['#define d%07d %d\n' % (n, n % 32768) for n in numbers]
    elif shape == 'labels':
        lines = ['label(s%07d)\n' % n for n in numbers]
    else:
        lines = ['#comm F 1\n'] + ['F("t%07d")\n' % n for n in numbers]
    return ''.join(lines)


parser = argparse.ArgumentParser()
parser.add_argument('out')
parser.add_argument('size_mb', nargs='?', type=float, default=10)
parser.add_argument('--names', nargs=3, metavar=('SHAPE', 'COUNT', 'ORDER'))
args = parser.parse_args()
if args.names:
    shape, count, order = args.names
    assert shape in ('defines', 'labels', 'strings') and order in ('ordered', 'shuffled')
    text = names_script(shape, int(count), order)
else:
    text = event_script(int(args.size_mb * 1_000_000))
with open(args.out, 'w', newline='\n') as f:
    f.write(text)
