"""Makes the evaluation material with known note-ons: stereo 44.1 kHz 16-bit WAV fragments and
truth.json, {name: {"class", "seconds", "onsets" (sample positions, increasing)}}.

Two classes:
- "midi": songs written here as notes (drums, bass lines, chords, pads, melodies; 80-170 BPM),
  saved as MIDI and played by fluidsynth with the GM sound font.
- "drums": kick, snare and hat hits synthesised with sharp attacks and mixed at known sample
  positions over sustained bass tones and pads, with the two hard cases: a 55 Hz tone 6 dB under
  a snare every 300 ms, and a pad under hats.

fluidsynth starts MIDI events on its 64-frame block grid and its player rounds event times to
milliseconds, so a note-on's sample position in a whole-song render drifts by up to about 2 ms
from the MIDI time. To make the truth exact, every distinct note is played alone by fluidsynth,
at a time that is a whole millisecond and a whole block (multiples of 640 ms, 28224 frames), in
one "atlas" file per instrument; the song is the sum of those renders placed at the note-on
samples. fluidsynth's start offset (from the note-on time to the first sample that sounds) is
measured on the atlas notes and taken off, so a note's onset is the sample where it starts.

Usage: make_material.py OUT_DIR    (skips the work when OUT_DIR holds this version's material)
"""
import hashlib
import json
import math
import os
import subprocess
import sys

import mido
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from runs import parallel  # noqa: E402
from wavio import RATE, read_wav, write_wav16  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
ALIGN_MS = 640  # a whole millisecond and a whole 64-frame block at 44.1 kHz
TAIL_MS = 6 * ALIGN_MS  # release tails die out before the next atlas note
DRUM_TAIL_MS = 12 * ALIGN_MS  # drum notes ignore note-off; the crash rings longest
DRUM = -1  # "program" of the GM drum channel

KICK, SNARE, CLOSED_HAT, OPEN_HAT, CRASH, RIDE, TOM = 36, 38, 42, 46, 49, 51, 45


# ------------------------------------------------------------------ songs written as notes
class Song:
    """Notes as (program, pitch, velocity, start in s, duration in ms, pan); time 0 is the
    fragment start, notes before it (held pads, bass) sound into it but give no onset."""

    def __init__(self, name, bpm, seconds, seed):
        self.name, self.bpm, self.seconds = name, bpm, seconds
        self.rng = np.random.default_rng(seed)
        self.notes = []
        self.step = 60.0 / bpm / 4  # a sixteenth
        self.first_step = -16  # one bar before the fragment
        self.steps = int(math.ceil(seconds / self.step))

    def add(self, program, pitch, velocity, step, length_steps, pan=0.0, jitter_ms=0.0):
        start = step * self.step + (self.rng.uniform(-jitter_ms, jitter_ms) / 1000 if jitter_ms else 0.0)
        duration_ms = max(30, int(round(length_steps * self.step * 100)) * 10)  # 10 ms steps
        velocity = int(min(127, max(16, round(velocity / 8) * 8)))
        self.notes.append((program, int(pitch), velocity, round(start * RATE) / RATE, duration_ms, pan))

    def bar_steps(self):
        return range(self.first_step, self.steps, 16)


def drums(song, style):
    r = song.rng
    for bar in song.bar_steps():
        for s in range(16):
            step = bar + s
            if style == "sparse":
                if s == 0:
                    song.add(DRUM, KICK, 110, step, 2, 0.0, 2)
                if s == 8 and r.random() < 0.8:
                    song.add(DRUM, SNARE, 100, step, 2, 0.1, 2)
                continue
            four = style in ("house", "electro")
            if (four and s % 4 == 0) or (not four and (s in (0, 8) or (s in (6, 10, 14) and r.random() < 0.3))):
                song.add(DRUM, KICK, r.integers(96, 124), step, 2, 0.0, 3)
            if s in (4, 12):
                song.add(DRUM, SNARE, r.integers(90, 120), step, 2, 0.1, 3)
            if style == "dnb" and s == 10:
                song.add(DRUM, SNARE, 100, step, 2, 0.1, 2)
            hat_every = 1 if style in ("sixteenths", "dnb") else 2
            if style in ("house", "electro"):
                if s % 4 == 2:
                    song.add(DRUM, OPEN_HAT, r.integers(70, 100), step, 2, 0.3, 2)
            elif s % hat_every == 0:
                song.add(DRUM, CLOSED_HAT, r.integers(50, 100), step, 1, 0.3, 4)
        if (bar // 16) % 4 == 0 and style != "sparse":
            song.add(DRUM, CRASH, 90, bar, 8, -0.3)


SCALES = {"minor": [0, 2, 3, 5, 7, 8, 10], "major": [0, 2, 4, 5, 7, 9, 11]}
PROGRESSIONS = [[0, 5, 3, 4], [0, 3, 4, 4], [0, 5, 2, 6], [0, 4, 5, 3]]


def chord_roots(song, key, scale):
    """(bar start step, root pitch class offset, chord tones) for every bar."""
    progression = PROGRESSIONS[song.rng.integers(len(PROGRESSIONS))]
    notes = SCALES[scale]
    out = []
    for k, bar in enumerate(song.bar_steps()):
        degree = progression[k % len(progression)]
        tones = [notes[(degree + i) % 7] + 12 * ((degree + i) // 7) for i in (0, 2, 4)]
        out.append((bar, key + notes[degree], [key + t for t in tones]))
    return out


def bass(song, chords, program, style):
    r = song.rng
    for bar, root, _ in chords:
        pitch = 36 + (root % 12)
        if style == "held":
            song.add(program, pitch, 100, bar, 16, 0.0)
        elif style == "eighths":
            for s in range(0, 16, 2):
                song.add(program, pitch + (12 if s == 12 and r.random() < 0.5 else 0), r.integers(88, 116), bar + s, 1.8)
        elif style == "syncopated":
            for s, length in ((0, 3), (3, 3), (6, 2), (10, 2), (12, 3)):
                if s == 0 or r.random() < 0.8:
                    song.add(program, pitch + (7 if s == 10 else 0), r.integers(90, 118), bar + s, length)
        elif style == "half":
            song.add(program, pitch, 100, bar, 8)
            song.add(program, pitch + 7, 96, bar + 8, 8)


def pad(song, chords, program, bars_per_chord=1):
    for k, (bar, _, tones) in enumerate(chords):
        if k % bars_per_chord == 0:
            for t in tones:
                song.add(program, 60 + t % 12 - (12 if t % 12 > 7 else 0), 80, bar, 16 * bars_per_chord, -0.2)


def comp(song, chords, program, pattern):
    r = song.rng
    for bar, _, tones in chords:
        for s, length in pattern:
            if r.random() < 0.9:
                for t in tones:
                    song.add(program, 60 + t % 12, r.integers(70, 104), bar + s, length, 0.2, 2)


def melody(song, key, scale, program, density):
    r = song.rng
    notes = SCALES[scale]
    s = song.first_step + 16
    while s < song.steps:
        length = int(r.choice([1, 2, 2, 3, 4, 6]))
        if r.random() < density:
            degree = int(r.integers(0, 10))
            song.add(program, 72 + key + notes[degree % 7] + 12 * (degree // 7) - 12, r.integers(80, 112), s, length, 0.15, 3)
        s += length


# GM programs (0-based)
PIANO, EPIANO, ORGAN, GUITAR_OD, FINGER_BASS, PICK_BASS, SYNTH_BASS = 0, 4, 16, 29, 33, 34, 38
STRINGS, WARM_PAD, POLY_PAD, VIBES, FLUTE, SQUARE_LEAD, SAW_LEAD, BRASS = 48, 89, 90, 11, 73, 80, 81, 61


def midi_songs():
    """The pieces of the "midi" class: name, tempo, seconds and how each is written."""
    tunes = [
        # name, bpm, seconds, drums, bass (program, style), pad program, comp (program, pattern), melody
        ("groove-held-80", 80, 8, "eighths", (FINGER_BASS, "held"), WARM_PAD, None, None),
        ("ballad-84", 84, 16, None, (FINGER_BASS, "held"), STRINGS, (PIANO, ((0, 4), (4, 4), (8, 4), (12, 4))), (FLUTE, 0.5)),
        ("chords-melody-90", 90, 8, None, None, None, (PIANO, ((0, 6), (6, 2), (8, 8))), (VIBES, 0.7)),
        ("sparse-96", 96, 8, "sparse", (SYNTH_BASS, "half"), None, None, (FLUTE, 0.3)),
        ("funk-104", 104, 8, "sixteenths", (FINGER_BASS, "syncopated"), None, (EPIANO, ((2, 1), (6, 1), (10, 2), (14, 1))), None),
        ("bassline-110", 110, 8, None, (PICK_BASS, "eighths"), None, None, None),
        ("pads-drums-116", 116, 12, "sixteenths", (SYNTH_BASS, "held"), POLY_PAD, None, None),
        ("pop-122", 122, 8, "eighths", (PICK_BASS, "eighths"), STRINGS, (PIANO, ((0, 2), (4, 2), (8, 2), (12, 2))), (SQUARE_LEAD, 0.6)),
        ("house-126", 126, 8, "house", (SYNTH_BASS, "syncopated"), WARM_PAD, (ORGAN, ((2, 1), (6, 1), (10, 1), (14, 1))), None),
        ("electro-132", 132, 4, "electro", (SYNTH_BASS, "eighths"), None, None, (SAW_LEAD, 0.8)),
        ("sparse-pad-140", 140, 8, "sparse", (FINGER_BASS, "held"), WARM_PAD, None, None),
        ("rock-150", 150, 8, "eighths", (PICK_BASS, "eighths"), None, (GUITAR_OD, ((0, 3), (3, 3), (6, 2), (8, 3), (11, 3), (14, 2))), None),
        ("brass-160", 160, 4, "eighths", (FINGER_BASS, "half"), None, (BRASS, ((0, 2), (6, 2), (10, 4))), None),
        ("dnb-170", 170, 8, "dnb", (SYNTH_BASS, "held"), POLY_PAD, None, None),
        ("dnb-melody-168", 168, 16, "dnb", (FINGER_BASS, "syncopated"), None, None, (FLUTE, 0.5)),
    ]
    songs = []
    for k, (name, bpm, seconds, drum_style, bass_part, pad_program, comp_part, melody_part) in enumerate(tunes):
        song = Song(name, bpm, seconds, 1000 + k)
        key = int(song.rng.integers(0, 12))
        scale = "minor" if k % 2 == 0 else "major"
        chords = chord_roots(song, key, scale)
        if drum_style:
            drums(song, drum_style)
        if bass_part:
            bass(song, chords, *bass_part)
        if pad_program is not None:
            pad(song, chords, pad_program, 2 if bpm > 120 else 1)
        if comp_part:
            comp(song, chords, *comp_part)
        if melody_part:
            melody(song, key, scale, *melody_part)
        songs.append(song)
    return songs


# ------------------------------------------------------------------ fluidsynth atlas
def tail_ms(program):
    return DRUM_TAIL_MS if program == DRUM else TAIL_MS


def atlas_midi(path, program, notes):
    """Each note alone at its aligned slot: (slot start in ms) for every note, in order."""
    mid = mido.MidiFile(ticks_per_beat=960)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=960000, time=0))  # one tick per millisecond
    channel = 9 if program == DRUM else 0
    if program != DRUM:
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    now, slots, slot = 0, [], ALIGN_MS
    for pitch, velocity, duration_ms in notes:
        slots.append(slot)
        track.append(mido.Message("note_on", channel=channel, note=pitch, velocity=velocity, time=slot - now))
        track.append(mido.Message("note_off", channel=channel, note=pitch, velocity=0, time=duration_ms))
        now = slot + duration_ms
        slot += int(math.ceil((duration_ms + tail_ms(program)) / ALIGN_MS)) * ALIGN_MS
    track.append(mido.MetaMessage("end_of_track", time=slot - now))
    mid.save(path)
    return slots


def render_midi(mid_path, wav_path):
    subprocess.run(["fluidsynth", "-q", "-ni", "-R", "0", "-C", "0", "-g", "0.5", "-F", wav_path, "-r", str(RATE),
                    SOUNDFONT, mid_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def render_atlases(work, songs):
    """{(program, pitch, velocity, duration_ms): frames x 2 array from the note-on}, and the
    measured start offset in frames."""
    wanted = {}
    for song in songs:
        for program, pitch, velocity, _, duration_ms, _ in song.notes:
            wanted.setdefault(program, set()).add((pitch, velocity, duration_ms))
    jobs = []
    for program, notes in sorted(wanted.items()):
        notes = sorted(notes)
        base = os.path.join(work, f"atlas-{program + 1:03d}")
        slots = atlas_midi(base + ".mid", program, notes)
        jobs.append((program, notes, slots, base))
    parallel(lambda job: render_midi(job[3] + ".mid", job[3] + ".wav"), jobs)
    renders, firsts = {}, []
    for program, notes, slots, base in jobs:
        audio, _ = read_wav(base + ".wav")
        for (pitch, velocity, duration_ms), slot_ms in zip(notes, slots):
            start = slot_ms * RATE // 1000
            end = start + int(math.ceil((duration_ms + tail_ms(program)) / ALIGN_MS)) * ALIGN_MS * RATE // 1000
            segment = audio[start:end]
            sounding = np.nonzero(np.any(segment != 0, axis=1))[0]
            if len(sounding) == 0:
                raise RuntimeError(f"atlas note {program} {pitch} is silent")
            firsts.append(int(sounding[0]))
            renders[(program, pitch, velocity, duration_ms)] = segment
    # Most notes sound from their first rendered frame; the rest have a soft or delayed attack
    # in the sound font's sample, which is the instrument's, not fluidsynth's, so the offset is
    # the most common first frame.
    values, counts = np.unique(firsts, return_counts=True)
    offset = int(values[np.argmax(counts)])
    early = sum(1 for f in firsts if f < offset)
    if early:
        raise RuntimeError(f"{early} atlas notes sound before fluidsynth's start offset: a tail leaks")
    print(f"material: fluidsynth start offset {offset} frames ({offset / RATE * 1000:.2f} ms), "
          f"{counts.max()} of {len(firsts)} atlas notes sound from it", file=sys.stderr)
    return {key: seg[offset:] for key, seg in renders.items()}, offset


def pan_gains(pan):
    return np.array([math.cos((pan + 1) * math.pi / 4), math.sin((pan + 1) * math.pi / 4)]) * math.sqrt(2)


def mix_song(song, renders):
    frames = int(round(song.seconds * RATE))
    out = np.zeros((frames, 2))
    onsets = set()
    for program, pitch, velocity, start, duration_ms, pan in song.notes:
        at = int(round(start * RATE))
        segment = renders[(program, pitch, velocity, duration_ms)] * pan_gains(pan)
        lo, hi = max(at, 0), min(at + len(segment), frames)
        if hi <= lo:
            continue
        out[lo:hi] += segment[lo - at:hi - at]
        if at >= 0:
            onsets.add(at)
    return out, sorted(onsets)


def save_midi(song, path):
    """The song as one MIDI file (for listening and for checking the note lists)."""
    mid = mido.MidiFile(ticks_per_beat=960)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=960000, time=0))
    events, channels = [], {}
    for program, pitch, velocity, start, duration_ms, _ in song.notes:
        if program not in channels:
            channels[program] = 9 if program == DRUM else [c for c in range(16) if c != 9][len(channels) % 15]
        ch = channels[program]
        t = max(0, int(round((start - song.first_step * song.step) * 1000)))
        events.append((t, 1, mido.Message("note_on", channel=ch, note=pitch, velocity=velocity)))
        events.append((t + duration_ms, 0, mido.Message("note_off", channel=ch, note=pitch, velocity=0)))
    for program, ch in channels.items():
        if program != DRUM:
            events.append((0, -1, mido.Message("program_change", channel=ch, program=program)))
    now = 0
    for t, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=t - now))
        now = t
    mid.save(path)


# ------------------------------------------------------------------ synthesised drums
def kick(rng):
    t = np.arange(int(0.35 * RATE)) / RATE
    freq = 48 + 110 * np.exp(-t / 0.025)
    return np.sin(2 * np.pi * np.cumsum(freq) / RATE) * np.exp(-t / 0.18)


def snare(rng):
    t = np.arange(int(0.25 * RATE)) / RATE
    noise = rng.standard_normal(len(t))
    noise = np.concatenate([[noise[0]], np.diff(noise)]) * 0.5  # brighter than white
    return 0.7 * noise * np.exp(-t / 0.05) + 0.5 * np.sin(2 * np.pi * 185 * t) * np.exp(-t / 0.07)


def hat(rng, decay=0.025):
    t = np.arange(int((decay * 6) * RATE)) / RATE
    noise = rng.standard_normal(len(t))
    return 0.35 * np.diff(noise, prepend=0.0) * np.exp(-t / decay)


def tone(frames, freq, harmonics=(1.0, 0.25), phase=0.3):
    t = np.arange(frames) / RATE
    return sum(a * np.sin(2 * np.pi * freq * (k + 1) * t + phase) for k, a in enumerate(harmonics))


def pad_tone(frames, freqs, rng):
    """Detuned saws through a gentle low-pass, with a slow swell: a held pad."""
    t = np.arange(frames) / RATE
    out = np.zeros(frames)
    for f in freqs:
        for detune in (-0.004, 0.0, 0.005):
            phase = (f * (1 + detune) * t + rng.random()) % 1.0
            out += 2 * phase - 1
    alpha = 1 - math.exp(-2 * math.pi * 1500 / RATE)
    y = np.empty(frames)
    state = 0.0
    for i in range(0, frames, 4096):  # a one-pole low-pass, blockwise to stay fast
        block = out[i:i + 4096]
        res = np.empty(len(block))
        for j, x in enumerate(block):
            state += alpha * (x - state)
            res[j] = state
        y[i:i + 4096] = res
    return y / (3 * len(freqs)) * (0.8 + 0.2 * np.sin(2 * np.pi * 0.25 * t))


def place(out, hit, at, gains):
    hi = min(at + len(hit), len(out))
    out[at:hi] += hit[: hi - at, None] * gains


def drum_pieces():
    """(name, seconds, builder) for the "drums" class."""
    pieces = []

    def snare_every_300(with_tone):
        def build(rng, frames):
            out = np.zeros((frames, 2))
            onsets = []
            hit = snare(rng)
            peak = np.max(np.abs(hit))
            for at in range(0, frames, int(0.3 * RATE)):
                place(out, hit, at, np.array([1.0, 1.0]))
                onsets.append(at)
            if with_tone:  # 6 dB under the snare's peak
                out += (0.5 * peak * tone(frames, 55.0, (1.0,)))[:, None]
            return out, onsets
        return build

    pieces.append(("snare300-bass55", 8, snare_every_300(True)))
    pieces.append(("snare300-dry", 8, snare_every_300(False)))

    def hats_under_pad(bpm, sixteenths, pad_level=0.5, chord=(220.0, 277.2, 329.6)):
        def build(rng, frames):
            out = np.zeros((frames, 2))
            step = 60.0 / bpm / (4 if sixteenths else 2)
            onsets = []
            for k in range(int(frames / RATE / step) + 1):
                at = int(round((0.05 + k * step) * RATE))
                if at >= frames:
                    break
                place(out, hat(rng) * rng.uniform(0.6, 1.0), at, np.array([0.8, 1.0]))
                onsets.append(at)
            p = pad_tone(frames, list(chord), rng)
            out[:, 0] += pad_level * p
            out[:, 1] += pad_level * np.roll(p, 300)
            return out, onsets
        return build

    pieces.append(("hats-pad-120", 8, hats_under_pad(120, False)))
    pieces.append(("hats16-pad-100", 8, hats_under_pad(100, True)))
    pieces.append(("hats-loudpad-112", 8, hats_under_pad(112, False, 1.2, (110.0, 130.8, 164.8))))

    def groove(bpm, bass_hz, with_pad, hat_step, swing_ms, kick_level=1.0):
        def build(rng, frames):
            out = np.zeros((frames, 2))
            sixteenth = 60.0 / bpm / 4
            onsets = set()
            for k in range(int(frames / RATE / sixteenth) + 1):
                s = k % 16
                t = 0.02 + k * sixteenth + (swing_ms / 1000 if k % 2 else 0.0)
                at = int(round(t * RATE + rng.integers(-40, 41)))
                if at >= frames:
                    break
                hit = None
                if s in (0, 10) or (s == 7 and rng.random() < 0.3):
                    place(out, kick(rng) * kick_level, at, np.array([1.0, 1.0]))
                    hit = at
                if s in (4, 12):
                    place(out, snare(rng) * rng.uniform(0.8, 1.0), at, np.array([0.9, 1.0]))
                    hit = at
                if k % hat_step == 0:
                    place(out, hat(rng, 0.02 if s % 8 else 0.08) * rng.uniform(0.5, 1.0), at, np.array([0.7, 1.0]))
                    hit = at
                if hit is not None:
                    onsets.add(hit)
            if bass_hz:
                out += (0.35 * tone(frames, bass_hz))[:, None]
            if with_pad:
                p = pad_tone(frames, [bass_hz * 4, bass_hz * 5, bass_hz * 6] if bass_hz else [262.0, 330.0, 392.0], rng)
                out[:, 0] += 0.4 * p
                out[:, 1] += 0.4 * np.roll(p, 200)
            return out, sorted(onsets)
        return build

    pieces += [
        ("groove-80-bass41", 8, groove(80, 41.2, False, 2, 0)),
        ("groove-92-bass55-pad", 12, groove(92, 55.0, True, 2, 8)),
        ("groove-108-bass49-pad", 8, groove(108, 49.0, True, 1, 0)),
        ("groove-120-bass62", 4, groove(120, 61.7, False, 1, 0)),
        ("groove-128-bass73-pad", 8, groove(128, 73.4, True, 2, 0)),
        ("groove-140-pad", 8, groove(140, 0.0, True, 1, 0)),
        ("groove-150-bass55", 16, groove(150, 55.0, False, 2, 12)),
        ("groove-170-bass46-pad", 8, groove(170, 46.2, True, 1, 0)),
        ("groove-124-dry", 8, groove(124, 0.0, False, 2, 0)),
    ]
    return pieces


# ------------------------------------------------------------------ main
def version_stamp():
    with open(os.path.abspath(__file__), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def normalise(audio):
    peak = np.max(np.abs(audio)) or 1.0
    return audio * (0.8 / peak)


def main():
    out = sys.argv[1]
    stamp = version_stamp()
    truth_path = os.path.join(out, "truth.json")
    if os.path.exists(truth_path):
        with open(truth_path) as f:
            if json.load(f).get("version") == stamp:
                return
    for sub in ("wav", "midi", "atlas"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    pieces = {}
    songs = midi_songs()
    renders, offset = render_atlases(os.path.join(out, "atlas"), songs)
    for song in songs:
        audio, onsets = mix_song(song, renders)
        save_midi(song, os.path.join(out, "midi", song.name + ".mid"))
        write_wav16(os.path.join(out, "wav", f"midi-{song.name}.wav"), normalise(audio))
        pieces[f"midi-{song.name}"] = {"class": "midi", "seconds": song.seconds, "bpm": song.bpm, "onsets": onsets}
    for k, (name, seconds, build) in enumerate(drum_pieces()):
        rng = np.random.default_rng(2000 + k)
        audio, onsets = build(rng, int(seconds * RATE))
        write_wav16(os.path.join(out, "wav", f"drums-{name}.wav"), normalise(audio))
        pieces[f"drums-{name}"] = {"class": "drums", "seconds": seconds, "onsets": [int(o) for o in onsets]}
    with open(truth_path, "w") as f:
        json.dump({"version": stamp, "fluidsynth_offset_frames": offset, "pieces": pieces}, f)


if __name__ == "__main__":
    main()
