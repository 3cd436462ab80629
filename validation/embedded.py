"""The build identity that the library carries in its own file: the ELF note
".note.kavlon" (owner "Kavlon", type 1) of libkavlon.so, or the RCDATA
resource KAVLON_BUILD of Kavlon.dll.  Read here from the file's bytes, with
no tool and no build folder: a copy of the file anywhere says the same."""
import struct


def _parse(text):
    out = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            out[key.strip()] = value.strip()
    return out


def elf_note(data):
    """The identity text of an ELF file, or None."""
    if data[:4] != b"\x7fELF":
        return None
    is64 = data[4] == 2
    end = "<" if data[5] == 1 else ">"
    if is64:
        shoff, = struct.unpack_from(end + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(end + "HHH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(end + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(end + "HHH", data, 0x2E)

    def section(i):
        base = shoff + i * shentsize
        if is64:
            name, typ, _, _, off, size = struct.unpack_from(end + "IIQQQQ", data, base)
        else:
            name, typ, _, _, off, size = struct.unpack_from(end + "IIIIII", data, base)
        return name, typ, off, size

    _, _, stroff, _ = section(shstrndx)
    for i in range(shnum):
        name, typ, off, size = section(i)
        label = data[stroff + name:data.index(b"\0", stroff + name)]
        if label != b".note.kavlon":
            continue
        pos = off
        while pos + 12 <= off + size:
            namesz, descsz, ntype = struct.unpack_from(end + "III", data, pos)
            owner = data[pos + 12:pos + 12 + namesz].rstrip(b"\0")
            dpos = pos + 12 + (namesz + 3) // 4 * 4
            desc = data[dpos:dpos + descsz]
            if owner == b"Kavlon" and ntype == 1:
                return desc.rstrip(b"\0").decode("utf-8", "replace")
            pos = dpos + (descsz + 3) // 4 * 4
    return None


def pe_resource(data, type_id=10, name="KAVLON_BUILD"):
    """The bytes of a resource of a PE file (type 10 = RCDATA, 16 = the
    version resource; name a text or a number), or None."""
    if data[:2] != b"MZ":
        return None
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    nsections, = struct.unpack_from("<H", data, pe + 6)
    optsize, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    if not rsrc_rva:
        return None
    sections = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, raw in sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError("RVA outside every section")

    root = offset(rsrc_rva)

    def entries(d):
        named, ids = struct.unpack_from("<HH", data, d + 12)
        for i in range(named + ids):
            key, val = struct.unpack_from("<II", data, d + 16 + 8 * i)
            if key & 0x80000000:
                p = root + (key & 0x7FFFFFFF)
                n, = struct.unpack_from("<H", data, p)
                key = data[p + 2:p + 2 + 2 * n].decode("utf-16-le")
            yield key, val

    for key, val in entries(root):
        if key != type_id or not val & 0x80000000:
            continue
        for nkey, nval in entries(root + (val & 0x7FFFFFFF)):
            if nkey != name or not nval & 0x80000000:
                continue
            for _, lval in entries(root + (nval & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, root + (lval & 0x7FFFFFFF))
                o = offset(rva)
                return data[o:o + size]
    return None


def identity(path):
    """({key: value}, where) of the identity the file carries, or ({}, None)."""
    with open(path, "rb") as f:
        data = f.read()
    text = elf_note(data)
    where = "ELF note .note.kavlon"
    if text is None:
        raw = pe_resource(data)
        if raw is not None:
            text = raw.rstrip(b"\0").decode("utf-8", "replace")
            where = "resource RCDATA KAVLON_BUILD"
    if text is None:
        return {}, None
    return _parse(text), where


def pe_exports(data):
    """{name: ordinal} of a PE file's export table, or None."""
    if data[:2] != b"MZ":
        return None
    pe, = struct.unpack_from("<I", data, 0x3C)
    nsections, = struct.unpack_from("<H", data, pe + 6)
    optsize, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    dirs = opt + (96 if magic == 0x10B else 112)
    rva, _ = struct.unpack_from("<II", data, dirs)
    sections = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(r):
        for vaddr, size, raw in sections:
            if vaddr <= r < vaddr + size:
                return raw + r - vaddr
        raise ValueError("RVA outside every section")

    d = offset(rva)
    base, nfunc, nnames, _, names, ords = struct.unpack_from("<IIIIII", data, d + 16)
    out = {}
    for i in range(nnames):
        nrva, = struct.unpack_from("<I", data, offset(names) + 4 * i)
        o = offset(nrva)
        name = data[o:data.index(b"\0", o)].decode("ascii")
        idx, = struct.unpack_from("<H", data, offset(ords) + 2 * i)
        out[name] = base + idx
    return out


def version_resource(data):
    """The version resource of a PE file (VS_VERSIONINFO, type 16, id 1):
    {"fixed_file": "a.b.c.d", "fixed_product": "a.b.c.d", "FileVersion": text,
    "ProductVersion": text}, or None.  The strings are read from the first
    string table that holds them."""
    raw = pe_resource(data, 16, 1)
    if raw is None:
        return None
    out = {}
    sig = raw.find(b"\xbd\x04\xef\xfe")
    if sig >= 0:
        fms, fls, pms, pls = struct.unpack_from("<IIII", raw, sig + 8)
        out["fixed_file"] = f"{fms >> 16}.{fms & 0xFFFF}.{fls >> 16}.{fls & 0xFFFF}"
        out["fixed_product"] = f"{pms >> 16}.{pms & 0xFFFF}.{pls >> 16}.{pls & 0xFFFF}"
    for key in ("FileVersion", "ProductVersion"):
        k = raw.find((key + "\0").encode("utf-16-le"))
        if k < 0 or k % 2:
            continue
        v = k + 2 * (len(key) + 1)
        v += (4 - v % 4) % 4           # the value starts on a 32-bit boundary
        end = v
        while end + 1 < len(raw) and raw[end:end + 2] != b"\0\0":
            end += 2
        out[key] = raw[v:end].decode("utf-16-le", "replace")
    return out
