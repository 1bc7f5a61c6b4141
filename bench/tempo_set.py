import glob, math, os, subprocess, sys, zlib
import numpy as np
import mido

out, soundfont = sys.argv[1], sys.argv[2]
rate = 44100
long_s, short_s = 30, 8
rows = []

def split_of(name):
    return "aside" if zlib.crc32(name.encode()) % 3 == 0 else "tune"

def write_wav(path, stereo):
    import wave
    pcm = (np.clip(stereo, -1, 1) * 32700).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())

def save(name, bpm, source, stereo):
    peak = np.max(np.abs(stereo)) or 1.0
    stereo = stereo * (0.8 / peak)
    write_wav(f"{out}/30s/{name}.wav", stereo[: long_s * rate])
    write_wav(f"{out}/8s/{name}.wav", stereo[: short_s * rate])
    rows.append((name, f"{bpm:.2f}", split_of(name), source))

# ---------------------------------------------------------------- MIDI from Debian packages
def midi_candidates():
    files = sorted(glob.glob("/usr/share/planetblupi/music/*.mid"))
    files += sorted(glob.glob("/usr/share/games/dink/dink/Sound/*.mid"))
    for abc in sorted(glob.glob("/usr/share/doc/abcmidi/examples/*.abc")):
        base = os.path.basename(abc)[:-4]
        subprocess.run(["abc2midi", abc, "-o", f"{out}/midi/abc-{base}.mid"], capture_output=True)
        files += sorted(glob.glob(f"{out}/midi/abc-{base}*.mid"))
    return files

def steady_tempo(m):
    """The file's tempo when it has exactly one, a quarter-note meter and gridded notes."""
    tempos, metres, onsets = set(), set(), []
    for track in m.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempos.add(msg.tempo)
            elif msg.type == "time_signature":
                metres.add((msg.numerator, msg.denominator))
            elif msg.type == "note_on" and msg.velocity > 0:
                onsets.append(tick)
    if len(tempos) != 1 or not onsets or any(d != 4 for _, d in metres):
        return None
    tpb = m.ticks_per_beat
    # Share of notes on a 16th or 8th-triplet grid, after the best constant offset.
    best = 0.0
    for grid in (tpb / 4, tpb / 3):
        phases = np.mod(np.array(onsets, dtype=float), grid)
        for offset in np.unique(np.round(phases))[:50]:
            d = np.abs(np.mod(phases - offset + grid / 2, grid) - grid / 2)
            best = max(best, float(np.mean(d <= 0.04 * tpb)))
    return mido.tempo2bpm(tempos.pop()) if best >= 0.8 else None

def cut_midi(m, start_s, length_s, bpm):
    """A copy holding start_s..start_s+length_s of the piece, looped when it is shorter."""
    tpb = m.ticks_per_beat
    ticks_per_s = tpb * bpm / 60
    merged = mido.merge_tracks(m.tracks)
    events, tick = [], 0
    for msg in merged:
        tick += msg.time
        events.append((tick, msg))
    end_tick = max(t for t, _ in events) + 1
    loops = int(math.ceil((start_s + length_s) * ticks_per_s / end_tick)) + 1
    keep_from, keep_to = start_s * ticks_per_s, (start_s + length_s) * ticks_per_s
    outf = mido.MidiFile(ticks_per_beat=tpb)
    track = mido.MidiTrack()
    outf.tracks.append(track)
    last = 0
    for loop in range(loops):
        for t, msg in events:
            t += loop * end_tick
            if msg.is_meta and msg.type not in ("set_tempo",):
                continue
            if t >= keep_to or (msg.type in ("note_on", "note_off") and t < keep_from):
                continue
            if msg.type == "set_tempo" and loop > 0:
                continue
            at = max(t - keep_from, 0)
            track.append(msg.copy(time=int(at - last)))
            last = at
    # Everything stops at the end of the cut, so no held note keeps the renderer going.
    for channel in range(16):
        for control in (64, 123, 120):
            track.append(mido.Message("control_change", channel=channel, control=control, value=0,
                                      time=int(max(keep_to - keep_from - last, 0))))
            last = max(keep_to - keep_from, last)
    return outf

def render_midi(mid, wav, seconds, skip_s=0.0):
    """`seconds` of the MIDI file from `skip_s` on, rendered by fluidsynth with the GM sound font
    as (frames, 2) floats; None when it comes out shorter or nearly silent."""
    try:
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(rate), "-O", "s16", "-T", "raw",
                        "-F", wav, soundfont, mid], capture_output=True, timeout=180)
    except subprocess.TimeoutExpired:
        pass
    skip = int(skip_s * rate)
    data = np.fromfile(wav, dtype="<i2", count=2 * (skip + seconds * rate)) if os.path.exists(wav) else np.zeros(0)
    if os.path.exists(wav):
        os.remove(wav)
    data = data[2 * skip:]
    data = data[: len(data) // 2 * 2].reshape(-1, 2) / 32768.0
    if len(data) < seconds * rate or np.sqrt(np.mean(data ** 2)) < 1e-3:
        return None
    return data

def render_midi_piece(path, name, source):
    """The piece `path` holds, cut at 12 s in when it is longer than a minute, when it has one
    steady tempo (steady_tempo)."""
    try:
        m = mido.MidiFile(path)
    except Exception:
        return
    bpm = steady_tempo(m)
    if bpm is None or not 30 <= bpm <= 240:
        return
    start = 12 if m.length > 60 else 0
    mid = f"{out}/midi/{name}.cut.mid"
    cut_midi(m, start, long_s + 1, bpm).save(mid)
    data = render_midi(mid, f"{out}/midi/{name}.wav", long_s)
    if data is not None:
        save(name, bpm, source, data)

for path in midi_candidates():
    name = "midi-" + os.path.basename(os.path.dirname(path)).lower()[:6] + "-" + os.path.basename(path)[:-4]
    render_midi_piece(path, name, "midi")

# ---------------------------------------------------------------- MMA accompaniment grooves
# The accompaniment library of mma: drum, bass and chord patterns written by hand for many
# styles, played here over a chord progression at a tempo usual for the style (quarter notes, as
# the style is notated). Left out: grooves in 6/8 or 12/8 and those the library writes at twice
# their notated tempo (2/4 and cut-time styles), whose beat a musician could write either way.
MMA_TEMPOS = {
    "50srock": 150, "60srock": 130, "8beat": 118, "arpeggio44": 84, "arpeggiowaltz": 100, "ballad": 72,
    "basicrock": 124, "bebop": 138, "beguine": 112, "bigband": 140, "bluefolk": 96, "blues": 92,
    "boggiewoggie": 144, "bolero": 100, "boneym": 128, "bossanova": 132, "bubblerock": 126, "bvfunk": 104,
    "calypso": 116, "chacha": 120, "countryblues": 100, "countryswing": 124, "countrywaltz": 112,
    "cubanguitar": 90, "descendingjazz": 116, "desert": 120, "dsoul": 112, "easyswing": 100,
    "evansish": 112, "fastblues": 152, "fastjazzwaltz": 176, "folk": 100, "folkballad": 70, "folkrock": 120,
    "folkyjazz": 100, "foxtrot": 120, "frenchwaltz": 140, "guitarballad": 96, "gypsyjazz": 180,
    "hillcountry": 122, "hymn": 80, "jazz-54": 160, "jazzcombo": 160, "jazzguitar": 70, "jazzrhumba": 108,
    "jazzrock": 126, "jazzwaltz": 150, "jive": 164, "latinwaltz": 132, "lfusion": 120, "lighttango": 120,
    "lullaby": 70, "mambo": 184, "march": 116, "mellowjazz": 100, "modernjazz": 132, "modernjazzwaltz": 144,
    "nitejazz": 100, "pianoballad": 70, "popballad": 76, "popspiritual": 74, "rb-ballad": 74, "rb": 112,
    "rhumba": 110, "rockballad": 76, "rockwaltz": 120, "shuffleboggie": 124, "showtune": 100,
    "slowblues": 62, "slowbolero": 80, "slowbroadway": 92, "slowcountry": 68, "slowjazz": 72,
    "slowspiritual": 66, "softrock": 120, "softshoe": 112, "son": 100, "spiritual": 140, "stringballad": 64,
    "strut": 110, "swing": 140, "tango": 120, "trance": 138, "twist": 160, "waltz": 120, "westernswing": 150,
    "zydeco": 140,
}
PROGRESSIONS = [["C", "Am", "F", "G"], ["Dm7", "G7", "Cmaj7", "A7"], ["E", "A", "B7", "E"],
                ["Am", "Dm", "E7", "Am"], ["F", "Bb", "C7", "F"]]

def mma_grooves(style):
    """The style's main groove and its first variation, as its library file defines them
    (`style` names a file of the standard library, or library/file for the others)."""
    names, meter = [], 4
    library_file = style if "/" in style else f"stdlib/{style}"
    with open(f"/usr/share/mma/lib/{library_file}.mma", errors="replace") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0].lower() == "timesig":
                meter = int(words[1].split("/")[0])
            if len(words) >= 2 and words[0].lower() == "defgroove":
                if not any(k in words[1].lower() for k in ("intro", "end", "fill", "break")):
                    names.append(words[1])
    return names[:2], meter

# Fast, dense grooves of the other mma libraries (rock, punk, metal, disco and dance, ska, polka,
# twist), each groove at its own tempo drawn from 140-200 BPM: an onset on every eighth or
# sixteenth note, where a pulse of 1.5 beats is nearly as periodic as the beat itself. Polka and
# ska are written in 4 by the library and given here the tempo of its quarter note.
MMA_FAST = ["zoom/punk", "zoom/rock", "zoom/ska", "zoom/dance", "zoom/beat8", "casio/heavymetal",
            "pflib/metal1", "pflib/metal2", "pflib/rock1", "casio/discosoul", "casio/rock1", "casio/rock2",
            "casio/digitalrock", "casio/8beatdance", "casio/dance1", "casio/poprock1", "casio/polka",
            "polka", "ska", "kara/fasttwist", "kara/K50s_rock", "twist"]

def mma_pieces(styles, prefix, source, tempo_of, per_style=2):
    vary = np.random.default_rng(5)
    for index, style in enumerate(styles):
        grooves, meter = mma_grooves(style)
        grooves = grooves[:per_style]
        for g, groove_name in enumerate(grooves):
            bpm = tempo_of(style, g, vary)
            chords = PROGRESSIONS[(index + g) % len(PROGRESSIONS)]
            bars = int(math.ceil((long_s + 4) * bpm / 60 / meter)) + 1
            name = f"{prefix}-{style.replace('/', '-').lower()}-{g}"
            song = f"{out}/midi/{name}.mma"
            with open(song, "w") as f:
                f.write(f"Tempo {bpm}\nGroove {groove_name}\n")
                f.write("".join(f"{chords[b % len(chords)]}\n" for b in range(bars)))
            mid = f"{out}/midi/{name}.mid"
            subprocess.run(["mma", "-f", mid, song], capture_output=True, timeout=120)
            if not os.path.exists(mid):
                continue
            # Two bars in, as a producer would mark a loop in a song rather than its first note.
            data = render_midi(mid, f"{out}/midi/{name}.wav", long_s, skip_s=2 * meter * 60 / bpm)
            if data is not None:
                save(name, bpm, source, data)

mma_pieces(sorted(MMA_TEMPOS), "mma", "mma",
           lambda style, g, vary: round(MMA_TEMPOS[style] * (1.0 if g == 0 else float(vary.uniform(0.9, 1.1))), 1))
mma_pieces(MMA_FAST, "mmafast", "mma-fast", lambda style, g, vary: round(float(vary.uniform(140, 200)), 1))

# ---------------------------------------------------------------- synthesised grooves
rng = np.random.default_rng(11)
n = (long_s + 1) * rate

def env(length, decay):
    t = np.arange(int(length * rate)) / rate
    return t, np.exp(-t / decay)

def kick():
    t, e = env(0.35, 0.09)
    return 0.9 * e * np.sin(2 * np.pi * np.cumsum(48 + 70 * np.exp(-t / 0.025)) / rate)

def snare():
    t, e = env(0.22, 0.055)
    return e * (0.35 * np.sin(2 * np.pi * 185 * t) + 0.45 * rng.uniform(-1, 1, len(t)))

def clap():
    t, e = env(0.2, 0.04)
    return e * rng.uniform(-0.6, 0.6, len(t)) * (1 + (t < 0.02) * np.sin(2 * np.pi * 100 * t))

def hat(length=0.05):
    t, e = env(length, length / 4)
    return 0.3 * e * np.diff(rng.uniform(-1, 1, len(t) + 1))

def ride():
    t, e = env(0.5, 0.2)
    return 0.15 * e * (np.diff(rng.uniform(-1, 1, len(t) + 1)) + 0.5 * np.sin(2 * np.pi * 3200 * t))

def chug():
    """A palm-muted guitar-like burst: a buzzy low tone with a noisy attack, a tremolo stroke."""
    t, e = env(0.09, 0.03)
    buzz = sum(np.sin(2 * np.pi * 110 * k * t) / k for k in range(1, 9))
    return 0.3 * e * (buzz + 0.8 * np.diff(rng.uniform(-1, 1, len(t) + 1)))

def rim():
    t, e = env(0.05, 0.008)
    return 0.5 * e * np.sin(2 * np.pi * 1700 * t)

def tone(freq, length, kind):
    t = np.arange(int(length * rate)) / rate
    if kind == "bass":
        wave_ = np.sin(2 * np.pi * freq * t) + 0.3 * np.sin(4 * np.pi * freq * t)
        return 0.5 * wave_ * np.exp(-t / 0.25) * np.minimum(1, t / 0.004)
    if kind == "pluck":
        wave_ = sum(np.sin(2 * np.pi * freq * k * t) / k for k in range(1, 6))
        return 0.25 * wave_ * np.exp(-t / 0.12) * np.minimum(1, t / 0.002)
    if kind == "piano":
        wave_ = sum(np.sin(2 * np.pi * freq * k * t) * 0.6 ** k for k in range(1, 7))
        return 0.3 * wave_ * np.exp(-t / 0.6) * np.minimum(1, t / 0.003)
    # pad: slow swell, weak onsets
    wave_ = sum(np.sin(2 * np.pi * freq * k * t * (1 + 0.002 * k)) / k for k in range(1, 5))
    return 0.12 * wave_ * np.minimum(1, t / 0.08) * np.exp(-t / 1.5)

def place(mix, sound, at, gain):
    first = int(at * rate)
    if 0 <= first < len(mix):
        seg = sound[: len(mix) - first]
        mix[first : first + len(seg)] += gain * seg

CHORDS = [(0, 4, 7), (5, 9, 12), (7, 11, 14), (9, 12, 16)]

def groove(style, bpm):
    beats, steps, parts = STYLES[style]["meter"], STYLES[style]["steps"], STYLES[style]["parts"]
    swing = STYLES[style].get("swing", 0.0)
    step_s = 60.0 / bpm / steps
    bar_steps = beats * steps
    mix = np.zeros(n)
    root = 40 + int(rng.integers(0, 8))
    jitter = float(rng.uniform(0.0, 0.008))
    makers = {"kick": kick, "snare": snare, "clap": clap, "hat": hat, "open": lambda: hat(0.2),
              "ride": ride, "rim": rim, "chug": chug}
    # Only the sounds the style plays beyond the first seven, so older styles draw the same numbers.
    bank = {k: [f() for _ in range(4)] for k, f in makers.items() if k != "chug" or k in parts}
    bar = 0
    while bar * bar_steps * step_s < n / rate:
        chord = CHORDS[bar % 4]
        for part, (positions, gain) in parts.items():
            for p in positions:
                step = bar * bar_steps + p
                at = step * step_s + (swing * step_s if p % 2 else 0.0) + rng.normal(0, jitter)
                g = gain * float(rng.uniform(0.8, 1.0))
                if part in bank:
                    place(mix, bank[part][int(rng.integers(0, 4))], at, g)
                elif part == "bass":
                    f = 440 * 2 ** ((root + chord[0] - 69 + (12 if p % 3 == 2 else 0)) / 12)
                    place(mix, tone(f, 0.4, "bass"), at, g)
                else:  # pluck, piano, pad: the bar's chord
                    for i, semi in enumerate(chord):
                        f = 440 * 2 ** ((root + 24 + semi - 69) / 12)
                        place(mix, tone(f, 1.2 if part != "pluck" else 0.3, part), at + i * 0.004, g)
        bar += 1
    mix += rng.normal(0, 10 ** (-60 / 20), n)
    return np.stack([mix, mix], axis=1)

def every(step, count, offset=0):
    return [offset + step * i for i in range(count)]

STYLES = {
    "rock": dict(meter=4, steps=4, tempo=(88, 140), parts={
        "kick": ([0, 8, 10], 1), "snare": ([4, 12], 0.9), "hat": (every(2, 8), 0.6), "bass": ([0, 8, 10], 0.6)}),
    "fastrock": dict(meter=4, steps=4, tempo=(160, 192), parts={
        "kick": ([0, 8], 1), "snare": ([4, 12], 0.9), "hat": (every(4, 4), 0.6), "bass": (every(2, 8), 0.5),
        "pluck": ([0, 8], 0.3)}),
    "punk": dict(meter=4, steps=4, tempo=(170, 200), parts={
        "kick": ([0, 6, 8], 1), "snare": ([4, 12], 1), "hat": (every(2, 8), 0.5), "bass": (every(2, 8), 0.6)}),
    "house": dict(meter=4, steps=4, tempo=(120, 130), parts={
        "kick": (every(4, 4), 1), "clap": ([4, 12], 0.7), "open": ([2, 6, 10, 14], 0.5),
        "hat": (every(1, 16), 0.2), "bass": ([2, 6, 10, 14], 0.5), "pluck": ([3, 10], 0.3)}),
    "techno": dict(meter=4, steps=4, tempo=(124, 142), parts={
        "kick": (every(4, 4), 1), "hat": (every(1, 16), 0.35), "rim": ([3, 7, 14], 0.4), "bass": ([2, 6, 10, 14], 0.4)}),
    "halftime": dict(meter=4, steps=4, tempo=(130, 160), parts={
        "kick": ([0, 6, 10], 1), "snare": ([8], 1), "hat": (every(2, 8), 0.6), "bass": ([0, 6, 10], 0.5)}),
    "shuffle": dict(meter=4, steps=3, tempo=(88, 130), parts={
        "kick": ([0, 6], 1), "snare": ([3, 9], 0.9), "hat": ([0, 2, 3, 5, 6, 8, 9, 11], 0.5),
        "bass": ([0, 2, 3, 5, 6, 8, 9, 11], 0.4)}),
    "jazz": dict(meter=4, steps=3, tempo=(120, 200), parts={
        "ride": ([0, 3, 5, 6, 9, 11], 0.9), "hat": ([3, 9], 0.4), "bass": (every(3, 4), 0.7),
        "piano": ([5, 11], 0.3)}),
    "boombap": dict(meter=4, steps=4, tempo=(80, 98), swing=0.15, parts={
        "kick": ([0, 7, 10], 1), "snare": ([4, 12], 1), "hat": (every(2, 8), 0.5), "bass": ([0, 7, 10], 0.5),
        "piano": ([0], 0.3)}),
    "trap": dict(meter=4, steps=4, tempo=(130, 150), parts={
        "kick": ([0, 11], 1), "snare": ([8], 1), "hat": (every(1, 16), 0.45), "bass": ([0, 11], 0.6)}),
    "dnb": dict(meter=4, steps=4, tempo=(165, 178), parts={
        "kick": ([0, 10], 1), "snare": ([4, 12], 1), "hat": (every(2, 8), 0.5), "bass": ([0, 3, 10], 0.5),
        "pad": ([0], 0.4)}),
    "dembow": dict(meter=4, steps=4, tempo=(88, 100), parts={
        "kick": (every(4, 4), 1), "snare": ([3, 6, 11, 14], 0.8), "hat": (every(2, 8), 0.3), "bass": ([0, 8], 0.5)}),
    "bossa": dict(meter=4, steps=4, tempo=(120, 145), parts={
        "kick": ([0, 3, 4, 7, 8, 11, 12, 15], 0.7), "rim": ([0, 6, 12, 20 - 16, 10], 0.6),
        "hat": (every(1, 16), 0.25), "pluck": ([0, 6, 10], 0.3)}),
    "waltz": dict(meter=3, steps=4, tempo=(90, 150), parts={
        "bass": ([0], 0.7), "piano": ([4, 8], 0.5), "kick": ([0], 0.5), "hat": ([4, 8], 0.3)}),
    "fivefour": dict(meter=5, steps=4, tempo=(110, 175), parts={
        "kick": ([0, 12], 1), "snare": ([4, 8, 16], 0.8), "ride": (every(2, 10), 0.5), "bass": ([0, 12], 0.5),
        "piano": ([0, 12], 0.3)}),
    "sparse": dict(meter=4, steps=4, tempo=(70, 120), parts={
        "kick": ([0, 8], 1), "snare": ([4, 12], 0.9)}),
    "dense": dict(meter=4, steps=4, tempo=(88, 120), parts={
        "kick": ([0, 3, 8, 11], 1), "snare": ([4, 12], 1), "hat": (every(1, 16), 0.45),
        "rim": ([2, 7, 9, 14], 0.3), "bass": (every(1, 16), 0.3), "pluck": (every(2, 8), 0.2)}),
    "funk": dict(meter=4, steps=4, tempo=(90, 115), parts={
        "kick": ([0, 3, 6, 10, 11], 1), "snare": ([4, 12], 1), "hat": (every(1, 16), 0.35),
        "bass": ([0, 3, 6, 10, 11, 14], 0.5)}),
    "dotted": dict(meter=4, steps=4, tempo=(100, 132), parts={
        "hat": (every(2, 8), 0.5), "pluck": (every(3, 6), 0.7), "kick": ([0, 8], 0.8), "bass": (every(3, 6), 0.4)}),
    "disco": dict(meter=4, steps=4, tempo=(110, 126), parts={
        "kick": (every(4, 4), 1), "snare": ([4, 12], 0.8), "open": ([2, 6, 10, 14], 0.5),
        "bass": (every(2, 8), 0.5), "pluck": ([2, 6, 10, 14], 0.25)}),
    "ballad": dict(meter=4, steps=4, tempo=(60, 78), parts={
        "kick": ([0, 10], 1), "snare": ([4, 12], 0.8), "hat": (every(2, 8), 0.4), "piano": (every(4, 4), 0.4),
        "bass": ([0, 8], 0.5)}),
    "piano": dict(meter=4, steps=4, tempo=(70, 140), parts={
        "piano": (every(4, 4), 0.6), "bass": ([0, 8], 0.5), "pluck": ([2, 6, 10, 14], 0.2)}),
    "basspad": dict(meter=4, steps=4, tempo=(90, 128), parts={
        "bass": ([0, 3, 6, 8, 11, 14], 0.8), "pad": ([0], 0.6), "pluck": ([4, 12], 0.3)}),
    "metal": dict(meter=4, steps=4, tempo=(150, 190), parts={
        "kick": (every(1, 16), 0.6), "snare": ([4, 12], 1), "ride": (every(4, 4), 0.6), "bass": (every(1, 16), 0.3)}),
}

for style, recipe in STYLES.items():
    low, high = recipe["tempo"]
    for i, bpm in enumerate(np.round(rng.uniform(low, high, 3), 1)):
        save(f"synth-{style}-{i}", float(bpm), "synth", groove(style, float(bpm)))

# Fast, dense grooves: an onset on every eighth or sixteenth note (straight eighths on the hat,
# double kick, tremolo strokes, off-beat chops), 140-200 BPM.
DENSE = {
    "eighthrock": dict(meter=4, steps=4, tempo=(140, 200), parts={
        "kick": ([0, 8], 1), "snare": ([4, 12], 0.9), "hat": (every(2, 8), 0.5), "chug": (every(2, 8), 0.6),
        "bass": (every(2, 8), 0.4)}),
    "dbeat": dict(meter=4, steps=4, tempo=(150, 200), parts={
        "kick": ([0, 3, 8, 10], 1), "snare": ([4, 12], 1), "ride": (every(2, 8), 0.5), "chug": (every(2, 8), 0.5),
        "bass": (every(2, 8), 0.4)}),
    "doublekick": dict(meter=4, steps=4, tempo=(140, 190), parts={
        "kick": (every(1, 16), 0.6), "snare": ([4, 12], 1), "ride": (every(4, 4), 0.5),
        "chug": (every(1, 16), 0.5)}),
    "tremolo": dict(meter=4, steps=4, tempo=(150, 200), parts={
        "kick": ([0, 6, 8, 14], 1), "snare": ([4, 12], 0.9), "hat": (every(2, 8), 0.4),
        "chug": (every(1, 16), 0.6), "bass": ([0, 6, 8, 14], 0.4)}),
    "skafast": dict(meter=4, steps=4, tempo=(150, 200), parts={
        "kick": ([0, 8], 1), "snare": ([4, 12], 0.8), "hat": (every(2, 8), 0.4), "chug": ([2, 6, 10, 14], 0.6),
        "bass": (every(4, 4), 0.5)}),
    "polkafast": dict(meter=4, steps=4, tempo=(140, 200), parts={
        "bass": ([0, 8], 0.7), "pluck": ([4, 12], 0.5), "hat": (every(2, 8), 0.35), "kick": ([0, 8], 0.6),
        "snare": ([4, 12], 0.5)}),
    "discofast": dict(meter=4, steps=4, tempo=(140, 165), parts={
        "kick": (every(4, 4), 1), "snare": ([4, 12], 0.8), "open": ([2, 6, 10, 14], 0.5),
        "hat": (every(1, 16), 0.25), "bass": (every(2, 8), 0.5)}),
    "syncopated": dict(meter=4, steps=4, tempo=(140, 190), parts={
        "kick": ([0, 3, 6, 10], 1), "snare": ([4, 12], 1), "hat": (every(2, 8), 0.5),
        "chug": (every(2, 8), 0.5), "bass": ([0, 3, 6, 10], 0.5)}),
}
STYLES.update(DENSE)
for style, recipe in DENSE.items():
    low, high = recipe["tempo"]
    for i, bpm in enumerate(np.round(rng.uniform(low, high, 3), 1)):
        save(f"synthfast-{style}-{i}", float(bpm), "synth-fast", groove(style, float(bpm)))

# ---------------------------------------------------------------- sources added later
# Three sources unlike the above, slow and sparse music above all, each piece's tempo drawn from a
# generator of its own seeded by the piece's name, so adding one never moves another:
# - "mma-lib": the first groove of every style in mma's libraries other than the standard one
#   (casio, zoom, yamaha, kara, pflib, alexis) and not in MMA_FAST, at a tempo drawn from the
#   range its name suggests: ballads, slow and ambient styles 48-80, fast styles 160-200, dance
#   styles (house, techno, trance) 118-150, the rest 80-160.
# - "abc2": the ABC tunes of abcm2ps's examples and the example pieces of midge, rendered as the
#   MIDI files above; the truth is the file's tempo.
# - "gm-sparse": slow, sparse General MIDI sequences written here, 48-126 BPM: a melody of
#   quarter, half and eighth notes, a chord on the first beat or two, and at most light
#   percussion (a side stick or a brush on the backbeat, a shaker, a soft kick), on piano, guitar,
#   strings, organ or vibraphone.
def own_rng(name):
    return np.random.default_rng(zlib.crc32(name.encode()))

SLOW_WORDS = ("ballad", "slow", "ambient", "serenade", "trip", "mellow", "bald", "oldie")
FAST_WORDS = ("fast", "quick", "punk", "dnb", "polka", "twist", "ska", "metal", "mtl", "bigband", "mambo",
              "salsa", "samba")
DANCE_WORDS = ("techno", "trance", "house", "dance", "rave")

def mma_lib_styles():
    used = {s.lower() for s in MMA_FAST}
    styles = []
    for library in ("casio", "zoom", "yamaha", "kara", "pflib", "alexis"):
        for path in sorted(glob.glob(f"/usr/share/mma/lib/{library}/*.mma")):
            style = f"{library}/{os.path.basename(path)[:-4]}"
            text = open(path, errors="replace").read().lower()
            if style.lower() in used or "68" in style or "timesig 6" in text or "timesig 12" in text:
                continue
            styles.append(style)
    return styles

def mma_lib_tempo(style, g, vary):
    word = style.split("/")[1].lower()
    low, high = (48, 80) if any(w in word for w in SLOW_WORDS) else \
        (160, 200) if any(w in word for w in FAST_WORDS) else \
        (118, 150) if any(w in word for w in DANCE_WORDS) else (80, 160)
    return round(float(own_rng(style).uniform(low, high)), 1)

def abc2_pieces():
    for abc in sorted(glob.glob("/usr/share/doc/abcm2ps/examples/*.abc")):
        base = os.path.basename(abc)[:-4]
        subprocess.run(["abc2midi", abc, "-o", f"{out}/midi/abcps-{base}.mid"], capture_output=True)
        for path in sorted(glob.glob(f"{out}/midi/abcps-{base}*.mid")):
            render_midi_piece(path, "abc2-" + os.path.basename(path)[6:-4], "abc2")
    for mg in sorted(glob.glob("/usr/share/doc/midge/examples/orig/*.mg*")):
        base = os.path.basename(mg).split(".")[0]
        source = mg
        if mg.endswith(".gz"):
            import gzip
            source = f"{out}/midi/{base}.mg"
            with gzip.open(mg) as f, open(source, "wb") as g:
                g.write(f.read())
        mid = f"{out}/midi/midge-{base}.mid"
        subprocess.run(["midge", "-o", mid, source], capture_output=True)
        if os.path.exists(mid):
            render_midi_piece(mid, f"abc2-midge-{base}", "abc2")

# (program, lowest, highest note) of the lead; the chords take the same program an octave down.
GM_LEADS = [(0, 60, 79), (24, 55, 76), (48, 60, 79), (19, 55, 76), (11, 60, 84), (4, 60, 79), (73, 67, 88),
            (40, 62, 84), (68, 62, 81), (25, 55, 76)]
SCALE = [0, 2, 4, 5, 7, 9, 11]

def gm_sparse_piece(name, rng):
    bpm = round(float(rng.uniform(48, 126)), 1)
    meter = 3 if rng.uniform() < 0.2 else 4
    tpb = 480
    program, lowest, highest = GM_LEADS[int(rng.integers(0, len(GM_LEADS)))]
    key = int(rng.integers(0, 12))
    percussion = ["none", "stick", "brush", "shaker", "softkick"][int(rng.integers(0, 5))]
    chords_per_bar = 1 if rng.uniform() < 0.5 else 2
    events = []  # (tick, message)
    def note(ch, tick, length, pitch, velocity):
        events.append((tick, mido.Message("note_on", channel=ch, note=pitch, velocity=velocity)))
        events.append((tick + length, mido.Message("note_off", channel=ch, note=pitch, velocity=0)))
    bars = int(math.ceil((long_s + 2) * bpm / 60 / meter)) + 1
    degree = 0
    progression = [0, 5, 3, 4, 0, 3, 4, 4]
    for bar in range(bars):
        root = key + SCALE[progression[bar % len(progression)] % 7]
        bar_tick = bar * meter * tpb
        # The chord: a triad held, on the first beat (and the third in 4/4 with two per bar).
        for c in range(chords_per_bar if meter == 4 else 1):
            at = bar_tick + c * 2 * tpb
            for semi in (0, 4, 7) if rng.uniform() < 0.6 else (0, 3, 7):
                note(1, at, 2 * tpb * (2 // chords_per_bar) - 10, 48 + (root + semi) % 12, 56)
        # The melody: a walk over the scale in quarter, half and eighth notes, resting now and then.
        tick = bar_tick
        while tick < bar_tick + meter * tpb:
            length = int(rng.choice([tpb, tpb, tpb, 2 * tpb, tpb // 2, tpb // 2]))
            length = min(length, bar_tick + meter * tpb - tick)
            degree = int(np.clip(degree + rng.integers(-2, 3), -3, 9))
            pitch = 60 + key % 12 + 12 * (degree // 7) + SCALE[degree % 7]
            while pitch < lowest:
                pitch += 12
            while pitch > highest:
                pitch -= 12
            if rng.uniform() > 0.12:
                note(0, tick, length - 20, pitch, int(rng.integers(60, 100)))
            tick += length
        # Light percussion on channel 10.
        for beat in range(meter):
            at = bar_tick + beat * tpb
            if percussion == "stick" and beat % 2 == 1:
                note(9, at, 60, 37, 70)
            elif percussion == "brush" and beat % 2 == 1:
                note(9, at, 60, 40, 45)
            elif percussion == "shaker":
                note(9, at, 60, 70, 55)
                note(9, at + tpb // 2, 60, 70, 35)
            elif percussion == "softkick" and beat in (0, 2 if meter == 4 else 0):
                note(9, at, 60, 35, 75)
    m = mido.MidiFile(ticks_per_beat=tpb)
    track = mido.MidiTrack()
    m.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=0))
    track.append(mido.Message("program_change", channel=0, program=program, time=0))
    track.append(mido.Message("program_change", channel=1, program=program, time=0))
    last = 0
    for tick, msg in sorted(events, key=lambda e: (e[0], e[1].type == "note_on")):
        track.append(msg.copy(time=tick - last))
        last = tick
    mid = f"{out}/midi/{name}.mid"
    m.save(mid)
    data = render_midi(mid, f"{out}/midi/{name}.wav", long_s)
    if data is not None:
        save(name, bpm, "gm-sparse", data)

def later_sources():
    mma_pieces(mma_lib_styles(), "mmalib", "mma-lib", mma_lib_tempo, per_style=1)
    abc2_pieces()
    for i in range(48):
        name = f"gmsparse-{i}"
        gm_sparse_piece(name, own_rng(name))

later_sources()

with open(f"{out}/truth.tsv", "w") as f:
    for row in rows:
        f.write("\t".join(row) + "\n")
print(f"tempo-set: {len(rows)} pieces", file=sys.stderr)
