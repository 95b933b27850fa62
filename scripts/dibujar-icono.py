#!/usr/bin/env python3
"""Draws the program's icon: a delivery note and an arrow going down into a stock box.

Writes services/iconos/1.ico (one 32x32 image, 16 colours, 4 bits per pixel: the classic 744-byte
icon image behind a 22-byte file header) and the PNGs of the desktop entry
(app/iconos/remitos-stock-32.png and -64.png). Standard library only; run it from anywhere
and commit what it writes.
"""

import pathlib
import struct
import zlib

# The classic 16-colour palette, in index order, as (red, green, blue).
PALETA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# One letter per palette index; "." is transparent.
LETRAS = {
    "K": 0, "M": 1, "O": 3, "N": 4, "S": 7, "G": 8, "R": 9, "Y": 11, "B": 12, "W": 15,
}

ARTE = """
................................
..KKKKKKKKKKK.......NNNNN.......
..KWWWWWWWWWKK......NBBBN.......
..KWNNNNNWWWKSK.....NBBBN.......
..KWWWWWWWWWKKKK....NBBBN.......
..KWWWWWWWWWWWWK....NBBBN.......
..KWKGGGGGGGGGWK....NBBBN.......
..KWWWWWWWWWWWWK....NBBBN.......
..KWKGGGGGGGGGWK....NBBBN.......
..KWWWWWWWWWWWWK..NNNBBBNNN.....
..KWKGGGGGGGGGWK..NBBBBBBBN.....
..KWWWWWWWWWWWWK...NBBBBBN......
..KWKGGGGGGWWWWK....NBBBN.......
..KWWWWWWWWWWWWK.....NBN........
..KWWWWWWWRRRWWK......N.........
KKKWWWWWWRWWWRWK...........KKKKK
KYYKWWWWWRWWWRWK..........KYYYYK
.KYYKWWWWWRRRWWK.........KYYYYK.
..KYYKKKKKKKKKKKKKKKKKKKKYYYYK..
...KKMMMMMMMMMMMMMMMMMMMMMMKK...
...KOOOOOOOOOOOOOOOOOOOOOOOOK...
...KOOOOOOOOOSSSSSSOOOOOOOOOK...
...KOOOOOOOOOSSSSSSOOOOOOOOOK...
...KOOOOOOOOOOOOOOOOOOOOOOOOK...
...KOOOKKKKKKKKKKKKKKKKKKOOOK...
...KOOOKWWWWWWWWWWWWWWWWKOOOK...
...KOOOKWKKKKWKKKWKKKKWWKOOOK...
...KOOOKWWWWWWWWWWWWWWWWKOOOK...
...KOOOKKKKKKKKKKKKKKKKKKOOOK...
...KOOOOOOOOOOOOOOOOOOOOOOOOK...
...KKKKKKKKKKKKKKKKKKKKKKKKKK...
................................
"""

LADO = 32


def lee_arte():
    filas = ARTE.strip().splitlines()
    assert len(filas) == LADO and all(len(f) == LADO for f in filas), "the drawing is 32x32"
    return [[None if c == "." else LETRAS[c] for c in fila] for fila in filas]


def imagen_ico(pixeles):
    """The icon image as a resource holds it: header, palette, colour bits, mask."""
    xor_bytes = LADO * LADO // 2
    and_bytes = LADO * LADO // 8
    cabecera = struct.pack("<IiiHHIIiiII", 40, LADO, 2 * LADO, 1, 4, 0,
                           xor_bytes + and_bytes, 0, 0, 0, 0)
    paleta = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETA)
    colores = bytearray()
    mascara = bytearray()
    for fila in reversed(pixeles):  # bitmaps are stored bottom-up
        for x in range(0, LADO, 2):
            alto, bajo = (fila[x] or 0), (fila[x + 1] or 0)
            colores.append(alto << 4 | bajo)
        for x in range(0, LADO, 8):
            bits = 0
            for i in range(8):
                bits = bits << 1 | (1 if fila[x + i] is None else 0)
            mascara.append(bits)
    imagen = cabecera + paleta + bytes(colores) + bytes(mascara)
    assert len(imagen) == 744
    return imagen


def archivo_ico(imagen):
    directorio = struct.pack("<HHH", 0, 1, 1)
    entrada = struct.pack("<BBBBHHII", LADO, LADO, 16, 0, 1, 4, len(imagen), 6 + 16)
    return directorio + entrada + imagen


def archivo_png(pixeles, escala):
    lado = LADO * escala
    crudo = bytearray()
    for fila in pixeles:
        linea = bytearray([0])  # filter type: none
        for indice in fila:
            rgba = (0, 0, 0, 0) if indice is None else PALETA[indice] + (255,)
            linea += bytes(rgba) * escala
        crudo += bytes(linea) * escala

    def bloque(tipo, datos):
        return (struct.pack(">I", len(datos)) + tipo + datos +
                struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", lado, lado, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + bloque(b"IHDR", ihdr) +
            bloque(b"IDAT", zlib.compress(bytes(crudo), 9)) + bloque(b"IEND", b""))


def main():
    raiz = pathlib.Path(__file__).resolve().parent.parent
    destino = raiz / "app" / "iconos"
    destino.mkdir(parents=True, exist_ok=True)
    pixeles = lee_arte()
    (raiz / "services" / "iconos" / "1.ico").write_bytes(archivo_ico(imagen_ico(pixeles)))
    for escala in (1, 2):
        nombre = "remitos-stock-%d.png" % (LADO * escala)
        (destino / nombre).write_bytes(archivo_png(pixeles, escala))


if __name__ == "__main__":
    main()
