#!/usr/bin/python3
"""Independent implementation of the account password scrambling.

The stored form is a 6-digit decimal seed k followed by three decimal digits
per byte. Byte i of the plain text (GBK) is c = p XOR ((s >> 8) & 255), where
s starts at k and after each byte becomes (s + c) * (k + 854095) + 34095 modulo
2**32.

  password_vectors.py FILE          checks every line "seed<TAB>plain<TAB>stored"
  password_vectors.py --write FILE  writes the vectors for the fixed cases
"""
import sys

CASES = [(0, ""), (0, "123456"), (123456, "demo1001"), (999999, "Ab9!x ~"),
         (500000, "密码"), (42, "zzzzzzzzzzzzzzzz")]


def encode(seed, plain):
    s, mult, out = seed, seed + 854095, ["%06d" % seed]
    for p in plain.encode("gbk"):
        c = p ^ ((s >> 8) & 0xFF)
        out.append("%03d" % c)
        s = ((s + c) * mult + 34095) & 0xFFFFFFFF
    return "".join(out)


def decode(stored):
    k = int(stored[:6])
    rest = stored[6:]
    s, mult, out = k, k + 854095, bytearray()
    for i in range(0, len(rest), 3):
        c = int(rest[i:i + 3]) & 0xFF
        out.append(c ^ ((s >> 8) & 0xFF))
        s = ((s + c) * mult + 34095) & 0xFFFFFFFF
    return out.decode("gbk")


def main():
    if sys.argv[1] == "--write":
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            for seed, plain in CASES:
                f.write("%d\t%s\t%s\n" % (seed, plain, encode(seed, plain)))
        return 0
    bad = 0
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            seed, plain, stored = line.rstrip("\n").split("\t")
            if encode(int(seed), plain) != stored or decode(stored) != plain:
                print("mismatch:", line.rstrip("\n"))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
