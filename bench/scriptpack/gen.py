#!/usr/bin/env python3
"""Writes a large event script for the scriptpack benchmark: about 10 MB of constants, labels,
nested blocks, comments of both kinds and skipped sections, with commands that fill most of the
64 KiB image and 999 messages.  Usage: gen.py OUT_FILE [SIZE_MB]"""
import random
import sys

out_name = sys.argv[1]
target = int(float(sys.argv[2] if len(sys.argv) > 2 else 10) * 1_000_000)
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
with open(out_name, 'w', newline='\n') as f:
    f.write(''.join(parts))
