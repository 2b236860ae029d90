#!/usr/bin/env python3
"""Writes ModelTableTest.cpp: every field of the built-in ModelCfg record against the
model configuration tables it was written from.

Usage: python3 gen_model_table_test.py TABLES.md > ModelTableTest.cpp

TABLES.md holds markdown rows "| `field` | type | meaning | value | readers |" in record
order; the first run of such rows, up to the next top-level heading, is read. The test checks each field's value in gModelCfg[0]; nothing reads the record as bytes, so
its layout is not pinned. Run once; the output is kept and reviewed by hand.
"""
import re
import sys

ROW = re.compile(r'^\| `(m\w+)` \| ([^|]+) \| [^|]+ \| ([^|]+) \|')

# type text -> (C++ type, size, alignment)
def ctype(t):
    t = t.strip()
    if t == 'bool':
        return 'bool', 1, 1
    if t == 'int32':
        return 'std::int32_t', 4, 4
    if t.startswith('uint32'):
        return 'std::uint32_t', 4, 4
    if t == 'float32':
        return 'float', 4, 4
    m = re.fullmatch(r'int32\[(\d+)\]', t)
    if m:
        n = int(m.group(1))
        return 'std::int32_t[%d]' % n, 4 * n, 4
    m = re.fullmatch(r'text\[(\d+)\]', t)
    if m:
        n = int(m.group(1))
        return 'char[%d]' % n, n, 1
    m = re.fullmatch(r'wide text\[(\d+)\]', t)
    if m:
        n = int(m.group(1))
        return 'char16_t[%d]' % n, 2 * n, 2
    raise SystemExit('unknown type: ' + t)


def cstring(v):
    v = v.strip()
    assert v.startswith('"') and v.endswith('"'), v
    return '"' + v[1:-1].replace('\\', '\\\\') + '"'


def band_list(v):
    # "31 for outputs 1 to 12, 11 for outputs 13 to 16, ..."
    out = [None] * 32
    for count, lo, hi in re.findall(r'(\d+) for outputs (\d+) to (\d+)', v):
        for i in range(int(lo) - 1, int(hi)):
            out[i] = int(count)
    assert None not in out, v
    return out


def main():
    rows = []
    for line in open(sys.argv[1], encoding='utf-8'):
        if rows and line.startswith('# '):
            break  # the tables end with their section
        m = ROW.match(line)
        if m:
            rows.append((m.group(1), m.group(2).strip(), m.group(3).strip()))
    if len(rows) != 161:
        raise SystemExit('expected 161 fields, found %d' % len(rows))

    checks = []
    for name, typ, value in rows:
        ctype(typ)  # refuses a type the record cannot hold
        if typ == 'bool':
            assert value in ('0', '1'), (name, value)
            checks.append('    EXPECT_EQ(m.%s, %s);' % (name, 'true' if value == '1' else 'false'))
        elif typ.startswith('wide text'):
            checks.append('    EXPECT_EQ(std::u16string_view(m.%s), std::u16string_view(u%s));' % (name, cstring(value)))
        elif typ.startswith('text'):
            checks.append('    EXPECT_EQ(std::string_view(m.%s), std::string_view(%s));' % (name, cstring(value)))
        elif typ.startswith('int32['):
            vals = band_list(value)
            checks.append('    {\n        const std::int32_t want[] = {%s};' % ', '.join(map(str, vals)))
            checks.append('        for (int i = 0; i < %d; ++i) EXPECT_EQ(m.%s[i], want[i]) << "output " << i;\n    }'
                          % (len(vals), name))
        elif typ == 'float32':
            checks.append('    EXPECT_EQ(m.%s, %sf);' % (name, value))
        elif typ.startswith('uint32'):
            checks.append('    EXPECT_EQ(m.%s, %su);' % (name, value))
        else:
            checks.append('    EXPECT_EQ(m.%s, %s);' % (name, value))

    print('// Generated once by gen_model_table_test.py from the model configuration tables;')
    print('// kept as the reviewed expectation of the built-in record.')
    print('#include <cstdint>')
    print('#include <string_view>')
    print()
    print('#include <gtest/gtest.h>')
    print()
    print('#include "frame/ModelCfg.h"')
    print()
    print('TEST(ModelTable, BuiltInRecordHoldsThisBuildsValues) {')
    print('    ASSERT_EQ(kModelCfgCount, 1);')
    print('    const ModelCfg& m = gModelCfg[0];')
    print('\n'.join(checks))
    print('}')


main()
