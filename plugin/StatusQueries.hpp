// The status queries the editor polls on the plug-in instance on every idle tick. The
// plug-in answers them through SampleAccess (same process, through the framework's direct
// access); tests and the fuzz harness answer them with scripted texts.
#pragma once

#include <cstdint>
#include <string>

namespace editor {

class StatusQueries {
public:
    virtual ~StatusQueries() = default;

    /** 1 while the preview transport is switched on, else 0. Lock-free. */
    virtual int playState() = 0;

    /** The info text, its thirteen fields laid out in engine/InfoRecord.hpp. Takes the engine's
        lock briefly. */
    virtual std::string infoText() = 0;

    /** The 400-value waveform overview text. Takes the engine's lock briefly. */
    virtual std::string waveText() = 0;

    /** The instance's request token (engine/CommandValue.hpp): every command value the editor
        sends carries it, since the plug-in ignores commands without it. Never saved; fixed for
        the instance's lifetime. Empty when the other side takes commands without a token. */
    virtual std::string requestToken() { return std::string(); }

    /** The newest request serial the instance has taken from an editor: it ignores a request
        not newer than that, so an editor opened again numbers its requests above it. Takes the
        engine's lock briefly. */
    virtual uint32_t newestRequestSerial() { return 0; }

    /** Writes the MIDI clip of the result being previewed into the user's temporary folder and
        answers its path; empty when the results are missing or out of date, or the file could
        not be written. Takes the engine's lock briefly, then writes a file of a few hundred
        bytes. */
    virtual std::string midiClipFile() { return std::string(); }

    /** Where BPM DE TU BEAT comes from: 0 the host gives no tempo, 1 the host gives one but the
        user set the knob by hand, 2 the knob follows the project's tempo. Lock-free. */
    virtual int tempoFollow() { return 0; }
};

} // namespace editor
