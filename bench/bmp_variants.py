#!/usr/bin/env python3
"""Writes BMP variants of a 24-bit bottom-up BMP that ImageMagick does not write:
top-down, 32-bit BI_RGB, 16-bit 555 BI_RGB, 8-bit grey uncompressed, RLE4, OS/2 8-bit."""
import struct, sys

def read24(path):
    d = open(path, 'rb').read()
    off, = struct.unpack_from('<I', d, 10)
    w, h = struct.unpack_from('<ii', d, 18)
    bpp, = struct.unpack_from('<H', d, 28)
    assert bpp == 24 and h > 0
    stride = (w * 3 + 3) & ~3
    rows = []  # top row first, each a list of (b,g,r)
    for y in range(h):
        r = d[off + (h - 1 - y) * stride: off + (h - 1 - y) * stride + w * 3]
        rows.append([tuple(r[i:i + 3]) for i in range(0, w * 3, 3)])
    return w, h, rows

def pad(b):
    return b + b'\0' * ((-len(b)) % 4)

def write(path, w, h, bpp, comp, palette, pixel_rows, top_down=False, core=False):
    # pixel_rows: list of bytes, stored order already (bottom-up unless top_down)
    data = b''.join(pixel_rows)
    if core:
        hdr = struct.pack('<IHHHH', 12, w, h, 1, bpp)
        pal = b''.join(bytes(p[:3]) for p in palette)
    else:
        hdr = struct.pack('<IiiHHIIiiII', 40, w, -h if top_down else h, 1, bpp, comp,
                          len(data), 2835, 2835, len(palette), 0)
        pal = b''.join(bytes(p[:3]) + b'\0' for p in palette)
    off = 14 + len(hdr) + len(pal)
    f = struct.pack('<2sIHHI', b'BM', off + len(data), 0, 0, off)
    open(path, 'wb').write(f + hdr + pal + data)

def rle4_row(idx):
    out = bytearray()
    i = 0
    n = len(idx)
    while i < n:
        j = i
        while j + 1 < n and j - i < 254 and idx[j + 1] == idx[i]:
            j += 1
        run = j - i + 1
        if run >= 3 or n - i < 3:
            out += bytes([run, (idx[i] << 4) | idx[i]])
            i = j + 1
        else:
            # absolute run of up to 254 pixels, until a run of 3 appears
            k = i
            while k < n and k - i < 254:
                if k + 2 < n and idx[k] == idx[k + 1] == idx[k + 2]:
                    break
                k += 1
            cnt = k - i
            if cnt < 3:
                out += bytes([1, (idx[i] << 4)])
                i += 1
                continue
            out += bytes([0, cnt])
            nib = idx[i:k] + ([0] if cnt % 2 else [])
            body = bytes((nib[t] << 4) | nib[t + 1] for t in range(0, len(nib), 2))
            out += body + (b'\0' if len(body) % 2 else b'')
            i = k
    return bytes(out + b'\0\0')

src, outdir = sys.argv[1], sys.argv[2]
w, h, rows = read24(src)
def bu(fn):  # bottom-up stored rows
    return [fn(rows[y]) for y in range(h - 1, -1, -1)]
def td(fn):
    return [fn(rows[y]) for y in range(h)]
c24 = lambda r: pad(b''.join(bytes(p) for p in r))
write(f'{outdir}/m24-topdown.bmp', w, h, 24, 0, [], td(c24), top_down=True)
write(f'{outdir}/m32-rgb.bmp', w, h, 32, 0, [], bu(lambda r: b''.join(bytes(p) + b'\x7f' for p in r)))
c16 = lambda r: pad(b''.join(struct.pack('<H', ((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3)) for p in r))
write(f'{outdir}/m16-555.bmp', w, h, 16, 0, [], bu(c16))
grey = [(i, i, i) for i in range(256)]
c8 = lambda r: pad(bytes(p[0] for p in r))
write(f'{outdir}/m8-grey.bmp', w, h, 8, 0, grey, bu(c8))
write(f'{outdir}/m8-grey-topdown.bmp', w, h, 8, 0, grey, td(c8), top_down=True)
write(f'{outdir}/mos2-8.bmp', w, h, 8, 0, grey, bu(c8), core=True)
grey16 = [(i * 17, i * 17, i * 17) for i in range(16)]
write(f'{outdir}/m4-rle.bmp', w, h, 4, 2, grey16, bu(lambda r: rle4_row([p[0] >> 4 for p in r])))
