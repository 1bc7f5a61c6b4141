"""WAV files as numpy arrays: 16/24/32-bit PCM and 32-bit float, read exactly.

The silence measure needs the stored integers (a frame is silent only when both samples are 0 in
the file), so samples are returned as the file's integers scaled to [-1, 1) without any rounding
that could turn a quiet sample into 0 or the other way round."""
import struct
import wave

import numpy as np

RATE = 44100


def read_wav(path):
    """(frames x channels float64 array, rate)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the sub-format holds the tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == 3:
        samples = np.frombuffer(payload, "<f4").astype(np.float64)
    elif bits == 16:
        samples = np.frombuffer(payload, "<i2") / 32768.0
    elif bits == 24:
        raw = np.frombuffer(payload[: len(payload) // 3 * 3], np.uint8).reshape(-1, 3).astype(np.int32)
        value = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        value = np.where(value >= 1 << 23, value - (1 << 24), value)
        samples = value / float(1 << 23)
    elif bits == 32:
        samples = np.frombuffer(payload, "<i4") / float(1 << 31)
    else:
        raise ValueError(f"{path}: {bits}-bit samples")
    frames = len(samples) // channels
    return samples[: frames * channels].reshape(frames, channels), rate


def write_wav16(path, stereo, rate=RATE):
    """Writes a frames x 2 float array as 16-bit stereo PCM (clipped to full scale)."""
    pcm = np.round(np.clip(stereo, -1.0, 32767 / 32768) * 32768).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
