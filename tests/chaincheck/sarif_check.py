"""Runs chaincheck on the inputs of its cases in both forms and checks that the SARIF log is one
well-formed SARIF 2.1.0 document holding the same findings as the GNU lines.

    python3 sarif_check.py CHAINCHECK CASES_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

GNU_LINE = re.compile(rb'^(.+?):(\d+):(\d+): (error|warning): .* \[([a-z-]+)\]$')


def gnu_findings(stderr):
    found = []
    for line in stderr.split(b'\n'):
        m = GNU_LINE.match(line)
        if m:
            found.append((m.group(1).decode('utf-8'), int(m.group(2)), int(m.group(3)),
                          m.group(4).decode(), m.group(5).decode()))
    return found


def sarif_findings(log):
    assert log['version'] == '2.1.0', log['version']
    assert '$schema' in log
    (run,) = log['runs']
    driver = run['tool']['driver']
    assert driver['name'] == 'chaincheck'
    assert re.fullmatch(r'\d+\.\d+\.\d+', driver['version'])
    ids = [rule['id'] for rule in driver['rules']]
    assert len(ids) == len(set(ids)), ids
    for rule in driver['rules']:
        assert rule['shortDescription']['text']
    found = []
    for result in run['results']:
        assert result['ruleId'] == ids[result['ruleIndex']]
        assert result['level'] in ('error', 'warning')
        assert result['message']['text']
        (location,) = result['locations']
        physical = location['physicalLocation']
        region = physical['region']
        assert region['startLine'] >= 1 and region['startColumn'] >= 1
        found.append((physical['artifactLocation']['uri'], region['startLine'], region['startColumn'],
                      result['level'], result['ruleId']))
    return found


def main():
    chaincheck, cases = sys.argv[1], sys.argv[2]
    checked = 0
    for name in sorted(os.listdir(cases)):
        case = os.path.join(cases, name)
        cmd_file = os.path.join(case, 'cmd')
        if not os.path.isfile(cmd_file):
            continue
        for command in open(cmd_file).read().splitlines():
            words = command.split(' ')
            if len(words) < 3 or words[0] != 'chaincheck' or any(w.startswith('--format') for w in words):
                continue
            work = tempfile.mkdtemp()
            try:
                shutil.copytree(os.path.join(case, 'in'), work, dirs_exist_ok=True)
                gnu = subprocess.run([chaincheck] + words[1:], cwd=work, capture_output=True)
                sarif = subprocess.run([chaincheck] + words[1:] + ['--format=sarif'], cwd=work,
                                       capture_output=True)
            finally:
                shutil.rmtree(work)
            assert gnu.returncode == sarif.returncode, (name, gnu.returncode, sarif.returncode)
            if gnu.returncode == 2:
                continue
            expected = gnu_findings(gnu.stderr)
            got = sarif_findings(json.loads(sarif.stdout.decode('utf-8')))
            assert got == expected, (name, got, expected)
            checked += 1
    assert checked > 0
    print('SARIF logs of %d runs parsed and equal to the GNU findings' % checked)


if __name__ == '__main__':
    main()
