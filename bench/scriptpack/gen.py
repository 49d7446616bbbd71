#!/usr/bin/env python3
"""Writes the event scripts of the scriptpack benchmark.

gen.py OUT_FILE [SIZE_MB]
    the main script: about SIZE_MB (default 11) million bytes of constants, labels, nested
    blocks, comments of both kinds and skipped sections, with commands, strings and 999 messages
    that fill 47 KiB of image (at the default size); LF line ends.
gen.py OUT_FILE --comments [SIZE_MB]
    a script as writers keep them: mostly "//" and "/* */" comments in Shift-JIS (notes, drafts
    of the text), message texts, a few commands and skipped drafts; CR LF line ends.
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
    CODE_LIMIT = 30_600  # bytes of command records; with strings and messages 47 KiB of image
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
    return ''.join(parts).encode('ascii')


PLACES = ['城の中庭', '港町の酒場', '森の入り口', '王の間', '地下水路', '丘の上の教会', '市場']
NOTES = ['ここでＢＧＭを切り替える。', 'カメラはゆっくり右へ。', '効果音：扉が開く音', 'NMの表情は驚き。',
         '前の場面からの続き。台詞は短めに。', '※あとで文言を直すこと', '演出：画面を白くフェード',
         '兵士Ａは画面の左から登場する。', 'ここの間は三十フレーム。', 'TODO: 選択肢を増やすか検討']
LINES = ['今日はいい天気ですね。', 'どこへ行くの？', '宝箱を開けた！', 'ありがとう、助かったよ。',
         'この先は危険だ。', '魔法の力が満ちてくる…', '「はい」と答えた。', 'もう少しだけ待って。']


def comment_script(target):
    rng = random.Random(3)
    head = '// writers\' script: notes, drafts and the text of each scene\n#comm SAY 1\n#comm WAIT 3\n'
    parts = [head.replace('\n', '\r\n').encode('cp932')]
    size = len(parts[0])
    code = 0
    CODE_LIMIT = 14_000  # the commands and their strings; the messages take most of the image
    message = 0
    scene = 0
    while size < target:
        scene += 1
        lines = ['//' + '-' * 70 + '\n',
                 '// scene %d: %s\n' % (scene, rng.choice(PLACES)),
                 '//' + '-' * 70 + '\n',
                 '/*\n' + ''.join('  %s\n' % rng.choice(NOTES) for _ in range(rng.randint(3, 9))) + '*/\n',
                 '{\n']
        if scene % 4 == 0:
            lines.append('label(s%d)  // %s\n' % (scene, rng.choice(NOTES)))
        if code + 12 <= CODE_LIMIT and scene % 3 == 0:
            lines.append('SAY(%d, "%s")  // %s\n' % (scene % 100, rng.choice(LINES) + str(scene),
                                                     rng.choice(NOTES)))
            code += 8 + 24
        for _ in range(rng.randint(1, 4)):
            lines.append('// draft: %s\n' % rng.choice(LINES))
        if message < 999 and scene % 10 == 0:
            lines.append('#mess %d "%s"\n' % (message, rng.choice(LINES)))
            message += 1
        if scene % 7 == 0:
            lines.append('#if 0\n#mess 0 "%s"  /* the old text */\n#endif\n' % rng.choice(LINES))
        if code + 6 <= CODE_LIMIT and scene % 5 == 0:
            lines.append('WAIT(30)  /* pause */\n')
            code += 6
        lines.append('}\n')
        text = ''.join(lines).replace('\n', '\r\n').encode('cp932')
        parts.append(text)
        size += len(text)
    return b''.join(parts)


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
    return ''.join(lines).encode('ascii')


parser = argparse.ArgumentParser()
parser.add_argument('out')
parser.add_argument('size_mb', nargs='?', type=float, default=11)
parser.add_argument('--comments', action='store_true')
parser.add_argument('--names', nargs=3, metavar=('SHAPE', 'COUNT', 'ORDER'))
args = parser.parse_args()
if args.names:
    shape, count, order = args.names
    assert shape in ('defines', 'labels', 'strings') and order in ('ordered', 'shuffled')
    data = names_script(shape, int(count), order)
elif args.comments:
    data = comment_script(int(args.size_mb * 1_000_000))
else:
    data = event_script(int(args.size_mb * 1_000_000))
with open(args.out, 'wb') as f:
    f.write(data)
