"""An independent reader and writer of the stored block framing, written from the format itself
(not from the program's code), for the Python checks of scene, mesh and animation files.

  block:  name[8] | field count u32 | data size u32 | field headers | data
  field header: name[8] | offset u32 (into the data) | size u32
  raw data block: name[8] | 0 | payload size u32 | payload

All numbers are little-endian; names are ASCII padded with NUL bytes.
"""
import collections
import struct


def name8(name):
    raw = name.encode("ascii")
    assert len(raw) <= 8, name
    return raw + b"\0" * (8 - len(raw))


def block(name, fields=()):
    """A block of (name, bytes) fields laid out back to back in order."""
    headers, data = b"", b""
    for field_name, value in fields:
        headers += name8(field_name) + struct.pack("<II", len(data), len(value))
        data += value
    return name8(name) + struct.pack("<II", len(fields), len(data)) + headers + data


def raw(name, payload):
    return name8(name) + struct.pack("<II", 0, len(payload)) + payload


def text(value):
    """A string field: its byte count (u32) and its UTF-8 bytes."""
    data = value.encode()
    return struct.pack("<I", len(data)) + data


class Block(collections.namedtuple("Block", "name fields payload start end")):
    """One block read back: fields as (name, bytes) in stored order, payload the whole data."""

    @property
    def named(self):
        return dict(self.fields)

    @property
    def order(self):
        return [name for name, _ in self.fields]


def read_block(data, at):
    name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
    count, size = struct.unpack_from("<II", data, at + 8)
    headers = at + 16
    payload = headers + 16 * count
    fields = []
    for i in range(count):
        field_name = data[headers + 16 * i:headers + 16 * i + 8].rstrip(b"\0").decode("ascii", "replace")
        offset, field_size = struct.unpack_from("<II", data, headers + 16 * i + 8)
        fields.append((field_name, data[payload + offset:payload + offset + field_size]))
    return Block(name, fields, data[payload:payload + size], at, payload + size)


def read_blocks(data, at=0):
    """Every block from offset at to the end of the data."""
    out = []
    while at + 16 <= len(data):
        out.append(read_block(data, at))
        at = out[-1].end
    return out


def find_block(data, name, start=0):
    """The first block of the name at or after start (found by its padded name), or None."""
    at = data.find(name8(name), start)
    return None if at < 0 else read_block(data, at)
