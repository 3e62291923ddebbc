#!/usr/bin/python3
"""The stripped native binary stays under a stated size.

    tests/size/binary_size_test.py --zirko path/to/zirko --strip path/to/strip

Large tables (the decoded-line pool, 3.8 MB; the position indexes) are zero-filled memory
(.bss), which costs the file nothing. Should one of them be given an initialiser, it lands in
the file as initialised data and this check fails, naming the largest data objects.
"""
import argparse
import os
import subprocess
import sys
import tempfile

# What an optimised build strips to today is about 1.8 MB; the line pool alone would add 3.8.
LIMIT = 3_000_000


def largest_data(zirko):
    """The five largest initialised objects (nm's D, d, R, r), "size name" each."""
    out = subprocess.run(['nm', '-S', '--size-sort', '-C', zirko], capture_output=True, text=True).stdout
    rows = [line.split(maxsplit=3) for line in out.splitlines()]
    data = [row for row in rows if len(row) == 4 and row[2] in 'DdRr']
    return [f'{int(size, 16)} {name}' for _, size, _, name in data[-5:]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--zirko', required=True)
    parser.add_argument('--strip', required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, 'zirko')
        subprocess.run([args.strip, '-o', stripped, args.zirko], check=True)
        size = os.path.getsize(stripped)
    print(f'stripped binary: {size} bytes (limit {LIMIT})')
    if size >= LIMIT:
        print('largest initialised data:', *largest_data(args.zirko), sep='\n  ')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
