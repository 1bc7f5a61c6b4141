// Reads back the Standard MIDI Files the clips are written as, independently of the writer: the
// header, the tempo and meter events and the notes with their start and end ticks. Fails the
// running test on anything malformed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct MidiNote {
    int note;
    int velocity;
    int channel; // 0 for channel 1
    uint64_t on;
    uint64_t off;
};

struct MidiFile {
    int format = -1;
    int tracks = 0;
    int ticksPerQuarter = 0;
    uint32_t microsPerQuarter = 0; // the tempo at tick 0
    int meterNumerator = 0, meterDenominator = 0;
    std::vector<MidiNote> notes; // in the order they start

    // 500000 microseconds per quarter give 120. With no tempo event at tick 0 the divisor stays 0
    // and the result is infinite.
    double bpm() const { return 60.0e6 / microsPerQuarter; }
    /** The frame at `rate` where `tick` falls. */
    double frameOf(uint64_t tick, double rate) const {
        // One tempo covers the whole file. At 480 ticks per quarter and 500000 microseconds, tick
        // 960 is 1 second, so frame 44100 at a rate of 44100.
        return static_cast<double>(tick) * microsPerQuarter / ticksPerQuarter * 1e-6 * rate;
    }
};

inline MidiFile parseMidi(const std::vector<uint8_t>& b) {
    MidiFile file;
    size_t at = 0;
    // Each read is checked here first, so a truncated file throws instead of reading past the
    // buffer.
    auto need = [&](size_t n) {
        if (at + n > b.size())
            throw std::runtime_error("MIDI file cut short");
    };
    auto big = [&](int n) {
        need(static_cast<size_t>(n));
        uint32_t v = 0;
        for (int k = 0; k < n; ++k)
            v = (v << 8) | b[at++];
        return v;
    };
    // Seven bits per byte, highest first, with the top bit set while more follow: 0x81 0x48 gives
    // 1 * 128 + 72 = 200.
    auto variable = [&] {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            need(1);
            const uint8_t byte = b[at++];
            v = (v << 7) | (byte & 0x7f);
            if (!(byte & 0x80))
                return v;
        }
        throw std::runtime_error("variable-length number too long");
    };
    if (big(4) != 0x4d546864 || big(4) != 6)
        throw std::runtime_error("no MThd header");
    file.format = static_cast<int>(big(2));
    file.tracks = static_cast<int>(big(2));
    file.ticksPerQuarter = static_cast<int>(big(2));
    // Keyed by note number alone, so the same note overlapping on two channels counts as started
    // twice. It holds indices because push_back may move the notes.
    std::map<int, size_t> sounding; // note -> index in notes
    for (int t = 0; t < file.tracks; ++t) {
        if (big(4) != 0x4d54726b)
            throw std::runtime_error("no MTrk chunk");
        const size_t end = at + big(4);
        // Events store the ticks since the one before, so they are summed, starting again from 0
        // in each track.
        uint64_t tick = 0;
        uint8_t running = 0;
        bool ended = false;
        while (at < end) {
            tick += variable();
            need(1);
            // Only peeked at: a byte below 0x80 is already data of an event that reuses the
            // previous status, so the position must stay on it.
            uint8_t status = b[at];
            if (status & 0x80)
                ++at;
            else
                status = running;
            if (status == 0xff) {
                need(1);
                const uint8_t type = b[at++];
                const uint32_t length = variable();
                need(length);
                // The three bytes are big-endian: 07 A1 20 is 500000. Tempo events after tick 0
                // are skipped.
                if (type == 0x51 && length == 3 && tick == 0)
                    file.microsPerQuarter = (uint32_t(b[at]) << 16) | (uint32_t(b[at + 1]) << 8) | b[at + 2];
                if (type == 0x58 && length == 4 && tick == 0) {
                    file.meterNumerator = b[at];
                    // The denominator is stored as a power of two, so 3 means 8.
                    file.meterDenominator = 1 << b[at + 1];
                }
                if (type == 0x2f)
                    ended = true;
                at += length;
                continue;
            }
            // Set after the meta branch, so a meta event between two notes leaves the running
            // status as it was.
            running = status;
            need(2);
            const int note = b[at], velocity = b[at + 1];
            at += 2;
            const int kind = status & 0xf0;
            // A note-on with velocity 0 ends the note, so it falls through to the note-off branch.
            if (kind == 0x90 && velocity > 0) {
                if (sounding.count(note))
                    throw std::runtime_error("note " + std::to_string(note) + " started twice");
                sounding[note] = file.notes.size();
                file.notes.push_back({note, velocity, status & 0x0f, tick, tick});
            } else if (kind == 0x80 || kind == 0x90) {
                auto it = sounding.find(note);
                if (it == sounding.end())
                    throw std::runtime_error("note-off without note-on");
                file.notes[it->second].off = tick;
                sounding.erase(it);
            } else {
                throw std::runtime_error("unexpected event");
            }
        }
        if (!ended || at != end)
            throw std::runtime_error("track without its end");
    }
    // Checked once after the last track, since the map carries over from track to track.
    if (!sounding.empty())
        throw std::runtime_error("a note never ends");
    return file;
}

// A file that cannot be opened gives an empty vector, which parseMidi rejects at its first read.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
