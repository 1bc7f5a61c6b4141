"""Steady noise and near-silence, which have no beat: 16-bit stereo WAV files of 8 s and 30 s in
OUT_DIR (white and pink noise at -14 dBFS, 16-bit dither alone, a hiss at -95 dBFS), for the
tempo comparison's count of answers where "BPM ambiguo" belongs.
Usage: noise_set.py OUT_DIR"""
import sys
import wave

import numpy as np

out = sys.argv[1]
rate = 44100


def write_wav(path, mono):
    pcm = np.round(np.clip(mono, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.repeat(pcm, 2).tobytes())


def pink(rng, n):
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.arange(len(spectrum))
    f[0] = 1
    p = np.fft.irfft(spectrum / np.sqrt(f), n)
    return p / np.std(p)


for seconds in (8, 30):
    rng = np.random.default_rng(seconds)
    n = seconds * rate
    write_wav(f"{out}/white-{seconds}.wav", 10 ** (-14 / 20) * rng.standard_normal(n))
    write_wav(f"{out}/pink-{seconds}.wav", 10 ** (-14 / 20) * pink(rng, n))
    write_wav(f"{out}/dither-{seconds}.wav", (rng.uniform(-1, 1, n) + rng.uniform(-1, 1, n)) / 32768)
    write_wav(f"{out}/hiss95-{seconds}.wav", 10 ** (-95 / 20) * rng.standard_normal(n))
