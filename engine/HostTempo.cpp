/*
 * Keeps the tempo parameter on the host's tempo until a different tempo is written by hand.
 * noteHostTempo leaves the latest host value in an atomic; followHostTempo later compares it with
 * the parameter and applies it. The tempoByHand flag picks the source, and followedTempo remembers
 * the last value applied, so that noteTempoWrite can tell an echo from an edit. tempoSourceText
 * and restoreTempoSource carry both through a saved project.
 */
#include "HostTempo.hpp"

#include "Outcomes.hpp"
#include "Requests.hpp"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ensemble {

namespace {

constexpr const char* kTempoByHandText = "hand";
constexpr const char* kTempoFollowedText = "project";

} // namespace

void noteHostTempo(EngineState& state, double bpm) {
    // Normalised before it is stored, because the later comparisons with the parameter use exact
    // float equality. NaN, infinity, zero and negative values become 0, read elsewhere as no host
    // tempo.
    const float tempo =
        std::isfinite(bpm) && bpm > 0.0 ? normaliseParameterValue(kTempo, static_cast<float>(bpm)) : 0.0f;
    state.hostTempo.store(tempo, std::memory_order_relaxed);
}

void noteTempoWrite(EngineState& state, float tempo) {
    if (tempo != state.param(kTempo) && tempo != state.followedTempo.load())
        state.tempoByHand.store(true);
}

bool followHostTempo(EngineState& state) {
    const float tempo = state.hostTempo.load(std::memory_order_relaxed);
    if (tempo <= 0.0f || state.tempoByHand.load() || tempo == state.param(kTempo))
        return false;
    // Stored before the parameter edit: if the host writes this value back, noteTempoWrite finds
    // it equal to followedTempo and leaves tempoByHand alone.
    state.followedTempo.store(tempo);
    // The change the host hears of is the plug-in's own: reported back, not an edit by hand.
    applyParameterEdit(state, kTempo, tempo);
    state.hostNotifyMask.fetch_or(notifyBit(kTempo));
    // False here still means the tempo changed; there is just nothing to make again.
    if (state.currentResults.load() == nullptr && !state.restoringProject)
        return false;
    state.restoringProject = true;
    return true;
}

bool followsHostTempo(const EngineState& state) {
    return state.hostTempo.load(std::memory_order_relaxed) > 0.0f && !state.tempoByHand.load();
}

std::string tempoSourceText(const EngineState& state) {
    if (state.tempoByHand.load())
        return kTempoByHandText;
    const float followed = state.followedTempo.load();
    if (followed <= 0.0f)
        return kTempoFollowedText;
    // Nine digits give the float back exactly, in any locale.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << kTempoFollowedText << ' ' << std::setprecision(9) << followed;
    return text.str();
}

void restoreTempoSource(EngineState& state, const char* text) {
    if (std::strcmp(text, kTempoByHandText) == 0) {
        state.tempoByHand.store(true);
        return;
    }
    const size_t n = std::strlen(kTempoFollowedText);
    // The word must end there: "project" and "project 93" pass, "projects" is ignored.
    if (std::strncmp(text, kTempoFollowedText, n) != 0 || (text[n] != '\0' && text[n] != ' '))
        return;
    float followed = 0.0f;
    if (text[n] == ' ') {
        std::istringstream in(text + n + 1);
        in.imbue(std::locale::classic());
        if (!(in >> followed))
            followed = 0.0f;
    }
    state.followedTempo.store(std::isfinite(followed) && followed > 0.0f ? followed : 0.0f);
    state.tempoByHand.store(false);
}

void followProjectTempoAgain(EngineState& state) {
    state.tempoByHand.store(false);
    if (state.hostTempo.load(std::memory_order_relaxed) > 0.0f) {
        // The parameter is not touched here; followHostTempo applies the host's tempo on the
        // worker.
        state.jobSignal.notify_one();
        return;
    }
    applyParameterEdit(state, kTempo, kParameters[kTempo].def);
    state.hostNotifyMask.fetch_or(notifyBit(kTempo));
}

} // namespace ensemble
