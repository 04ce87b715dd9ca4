/*
 * Turns a stereo input into a plate reverberation: the input is summed to mono, filtered, delayed
 * and fed to two resonator voices, whose output passes a stereo stage and a limiter before it is
 * mixed with the dry signal. prepare sizes the buffers and builds the first plate model, so it has
 * to run before process. setParameters and setMidi mainly move smoother targets, and a change of
 * plate structure is posted to the builder instead. process cuts its buffers into chunks at
 * control block borders, and at each border updateControlBlock steps the smoothers, feeds the
 * voices and picks up a finished model. A new model goes into the idle voice, which then becomes
 * the active one through a crossfade.
 */
#include "engine/PlateEngine.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevaro
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr float halfPiF = std::numbers::pi_v<float> * 0.5f;

// Current value and target are made equal, so the smoother starts at rest instead of gliding from
// an old value.
void reset (Smoother& s, float coefficient, float value) noexcept
{
    s.coefficient = coefficient;
    s.current = value;
    s.target = value;
}

// The share of a one-pole state kept per step: c = 6400 at 48 kHz gives exp(-0.133) = 0.875. The
// input envelopes apply it once per control block but the tilt and low-cut filters once per
// sample, so the same c means a much slower motion in the former.
float coefficientFor (double c, double sampleRate) noexcept
{
    return static_cast<float> (std::exp (-c / sampleRate));
}

// Replaces only NaN and infinity; a finite value passes however large, so range limits are up to
// the caller.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float clean (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** A finite setting within lowest..highest; a non-finite one becomes the fallback. */
float finiteWithin (float value, float fallback, float lowest, float highest) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lowest, highest) : fallback;
}

/** A difference that counts as a change of structure; a comparison with NaN never does. */
bool differs (float a, float b, float tolerance) noexcept
{
    return std::abs (a - b) > tolerance;
}

// The repair of non-finite values and the test for a changed plate both walk this list. A geometry
// field left out of it would pass unrepaired, and moving it alone would not rebuild the plates.
constexpr std::array<float PlateGeometry::*, 11> geometryFields {
    &PlateGeometry::size,   &PlateGeometry::stiffness, &PlateGeometry::shape,  &PlateGeometry::driverX,
    &PlateGeometry::driverY, &PlateGeometry::pickLX,   &PlateGeometry::pickLY, &PlateGeometry::pickRX,
    &PlateGeometry::pickRY, &PlateGeometry::waterX,    &PlateGeometry::waterY
};

/** The plates and crossovers of a snapshot, each non-finite value replaced by the fallback's. A plate value
    that is not a number would otherwise be stored as the last one posted, and no later value could differ
    from it: the plates would never be rebuilt again. */
struct PlateStructure
{
    std::array<PlateGeometry, 4> geometry;
    std::array<float, 3> crossovers;

    // Copies the settings first and then repairs single fields, so one bad value does not discard
    // its neighbours. The fallbacks are used unchecked: prepare passes the defaults, setParameters
    // the last posted values, which went through this constructor themselves.
    PlateStructure (const EngineSettings& settings, const std::array<PlateGeometry, 4>& fallbackGeometry,
                    const std::array<float, 3>& fallbackCrossovers) noexcept
        : geometry (settings.geometry)
        , crossovers (settings.crossovers)
    {
        for (std::size_t k = 0; k < 4; ++k)
            for (auto field : geometryFields)
                if (! std::isfinite (geometry[k].*field))
                    geometry[k].*field = fallbackGeometry[k].*field;
        for (std::size_t k = 0; k < 3; ++k)
            if (! std::isfinite (crossovers[k]))
                crossovers[k] = fallbackCrossovers[k];
    }
};
} // namespace

// Second-order high-pass by the bilinear transform, divided through by a0. The numerator sums to
// zero (b1 = -2 b0, b2 = b0), so a constant input is blocked. The a coefficients belong to the
// denominator 1 + a1 z^-1 + a2 z^-2. The frequency has to lie between 0 and half the sample rate,
// or alpha loses its positive sign. The filter's state is left alone; prepare clears it
// separately.
void Biquad::setHighPass (double frequency, double sampleRate, double q) noexcept
{
    const double w0 = twoPi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = static_cast<float> ((1.0 + cosW0) / 2.0 / a0);
    b1 = static_cast<float> (-(1.0 + cosW0) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * cosW0 / a0);
    a2 = static_cast<float> ((1.0 - alpha) / a0);
}

// Neutral values to stand until prepare: unity gains, a one-sample pre-delay and a 35 Hz low cut.
// The smoothers get their real coefficients in prepare, where the sample rate is known.
PlateEngine::PlateEngine()
{
    for (auto& g : outputGain)
        reset (g, 0.0f, 1.0f);
    inputGain.current = inputGain.target = 1.0f;
    predelaySamples.current = predelaySamples.target = 1.0f;
    lowCut.current = lowCut.target = 35.0f;
}

PlateEngine::~PlateEngine() = default;

// An unusable request (NaN, infinite, zero or negative) keeps the rate already in force; any other
// is held to the supported range, so the divisions by the rate stay finite.
double PlateEngine::usableSampleRate (double requested) const noexcept
{
    if (! std::isfinite (requested) || requested <= 0.0)
        return sampleRate;
    return std::clamp (requested, minSampleRate, maxSampleRate);
}

// Allocates the pre-delay ring, builds a plate model in the calling thread and rewrites the state
// process runs on, so it must not overlap with process.
void PlateEngine::prepare (double requestedSampleRate, const EngineSettings& settings)
{
    sampleRate = usableSampleRate (requestedSampleRate);
    // Control blocks per second. updateFollowCoefficients divides by it, so it is set before that
    // call.
    controlRate = sampleRate / controlBlockSize;

    reset (mix, coefficientFor (6400.0, sampleRate), 0.0f);
    reset (inputGain, coefficientFor (3200.0, sampleRate), 1.0f);
    reset (tilt, coefficientFor (3200.0, sampleRate), 0.0f);
    reset (predelaySamples, coefficientFor (800.0, sampleRate), 1.0f);
    reset (lowCut, coefficientFor (2133.3333333333335, sampleRate), 35.0f);
    lowCutFrequency = 35.0f;
    // 219.91 is 2 pi times 35, the coefficient for the 35 Hz start value; it is computed again
    // below once the real setting is known.
    lowCutCoefficient = coefficientFor (219.9114857512853, sampleRate);
    lowCutState = { 0.0f, 0.0f };
    // 5026.55 is 2 pi times 800: the tilt pivots around 800 Hz.
    tiltCoefficient = coefficientFor (5026.548245743664, sampleRate);
    tiltState = 0.0f;
    previousPredelay = 1.0f;

    for (auto& hp : sideHighPass)
    {
        hp.setHighPass (140.0, sampleRate, 0.70710678);
        hp.z1 = hp.z2 = 0.0f;
    }

    // Room for the longest pre-delay (a quarter second) plus the interpolator's reach.
    const auto needed = static_cast<std::size_t> (std::floor (sampleRate / 4.0)) + 16;
    // The size is a power of two so that an index wraps with a mask instead of a division. At 48
    // kHz, 12000 + 16 samples are needed, which gives a ring of 16384 and a mask of 16383.
    std::size_t ringSize = 8;
    while (ringSize < needed)
        ringSize *= 2;
    predelayRing.assign (ringSize, 0.0f);
    predelayMask = static_cast<std::uint32_t> (ringSize - 1);
    predelayWrite = 0;

    sidechainFollow = 0.5f;
    updateFollowCoefficients();
    sidechainOn = sidechainActive = midiOn = false;
    sidechainWhoopDepth = sidechainSloshDepth = sidechainBloom = 0.0f;
    sidechainEnvelope = sidechainPeak = inputPeak = 0.0f;
    fastEnvelope = slowEnvelope = 0.0f;
    fastRise = coefficientFor (6400.0, sampleRate);
    fastFall = coefficientFor (533.3333333333334, sampleRate);
    slowRise = coefficientFor (6400.0, sampleRate);
    slowFall = coefficientFor (53.333333333333336, sampleRate);
    bloomFactor = 1.0f;
    reset (pitchBend, coefficientFor (3200.0, sampleRate), 0.0f);
    reset (modWheel, coefficientFor (3200.0, sampleRate), 0.0f);
    meanDecayScale = 1.0f;

    controlCountdown = 0;
    dryGain = 1.0f;
    wetGain = 0.0f;
    // Counted in control blocks, not samples, since updateControlBlock takes one step per block:
    // 48000 x 0.00234375 = 112.5, cut to 112 blocks.
    crossfadeLength = static_cast<int> (sampleRate * 0.00234375);
    crossfadeRemaining = 0;
    outgoingWeight = 0.0f;
    incomingWeight = 1.0f;
    activeVoice = 0;

    const EngineSettings defaults;
    const PlateStructure plates (settings, defaults.geometry, defaults.crossovers);
    // Remembering the structure of the model built here makes the setParameters call further down
    // find no change, so it posts no second request for the same plates.
    lastGeometry = plates.geometry;
    lastCrossovers = plates.crossovers;
    lastPlateCount = settings.plateCount;

    PlateModelSpec spec;
    spec.plateCount = settings.plateCount;
    for (std::size_t k = 0; k < 4; ++k)
        spec.geometry[k] = plates.geometry[k];
    for (std::size_t k = 0; k < 3; ++k)
        spec.crossovers[k] = plates.crossovers[k];
    spec.seed = 0x9E3779B9u;
    spec.keepFraction = 0.7;
    spec.sampleRate = sampleRate;
    spec.gainExponent = 1.0;
    spec.detuneDepth = 0.005;
    buildPlateModel (initialModel, spec);

    const auto voiceParameters = makeVoiceParameters (settings);
    // Both voices get the same model, so the idle one holds valid data too: updateControlBlock
    // updates it and computes its gain even while it is not heard.
    for (std::size_t v = 0; v < 2; ++v)
    {
        voices[v].prepare (sampleRate);
        voices[v].loadModel (initialModel);
        voices[v].setParameters (voiceParameters);
        voiceNormalisation[v] = initialModel.normalisation;
        // A model with no normalisation gets gain 0 and stays silent; the division would give
        // infinity.
        voiceGain[v] = initialModel.normalisation > 0.0f ? 1.0f / initialModel.normalisation : 0.0f;
        reset (outputGain[v], coefficientFor (1280.0, sampleRate), voiceGain[v]);
    }

    limiterEnvelope = 0.0f;
    limiterGain = 1.0f;
    // Factors for one sample, as the limiter runs once per sample: time constants of 0.3 s for the
    // envelope, 0.03 s for attack and 0.15 s for release.
    limiterEnvelopeDecay = static_cast<float> (std::exp (-1.0 / (0.3 * sampleRate)));
    limiterAttack = static_cast<float> (std::exp (-1.0 / (0.03 * sampleRate)));
    limiterRelease = static_cast<float> (std::exp (-1.0 / (0.15 * sampleRate)));

    builder.start (spec);
    // Anything the builder answers from before this prepare carries an older sequence and is ignored.
    lastModelVersion = static_cast<std::uint32_t> (builder.requestCounter.load());

    // Sets the targets and the mean decay scale. The snapping and the loudness compensation below
    // read them, so this call has to come first.
    setParameters (settings);

    // Jumps to the new targets, so playback starts with the settings in place and not with a glide
    // from the reset values.
    for (auto* s : { &mix, &inputGain, &tilt, &predelaySamples, &lowCut })
        s->snap();
    for (int v = 0; v < 2; ++v)
    {
        const float g = loudnessCompensation (v);
        outputGain[static_cast<std::size_t> (v)].current = g;
        outputGain[static_cast<std::size_t> (v)].target = g;
    }
    dryGain = 1.0f - mix.current;
    wetGain = mix.current;
    lowCutFrequency = lowCut.current;
    lowCutCoefficient = static_cast<float> (std::exp (-twoPi * lowCutFrequency / sampleRate));
    previousPredelay = predelaySamples.current;
}

// Changes targets and posts requests but does no model building itself. The smoothed values become
// audible in the next updateControlBlock; new plates wait until the builder's answer is picked up
// there.
void PlateEngine::setParameters (const EngineSettings& settings) noexcept
{
    // Mix and drive are held to the ranges of their controls: a gain far beyond them would take seconds to
    // glide back, and the mix would carry an overflow straight to the output.
    mix.target = finiteWithin (settings.mix, 0.0f, 0.0f, 1.0f);
    inputGain.target = finiteWithin (settings.inGain, 1.0f, 0.0f, 2.0f);
    tilt.target = std::clamp (finiteOr (settings.tilt, 0.0f), -1.0f, 1.0f);
    const float rate = static_cast<float> (sampleRate);
    // Milliseconds to samples: 20 ms at 48 kHz is 960. The least is one sample because the
    // interpolator in process also reads the sample one newer than the delay's whole part. A
    // non-finite delay becomes that minimum too, not the maximum.
    float delay = rate * settings.predelay * 0.001f;
    if (! std::isfinite (delay) || delay < 1.0f)
        delay = 1.0f;
    predelaySamples.target = std::min (delay, rate * 0.25f);
    lowCut.target = std::clamp (finiteOr (settings.lowCut, 35.0f), 20.0f, 250.0f);

    const auto unit = [] (float v) { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; };
    sidechainOn = settings.scOn;
    sidechainWhoopDepth = unit (settings.scWhoop);
    sidechainSloshDepth = unit (settings.scSlosh);
    sidechainBloom = unit (settings.scBloom);
    sidechainFollow = std::isfinite (settings.scFollow) ? std::clamp (settings.scFollow, 0.0f, 1.0f) : 0.5f;
    updateFollowCoefficients();
    midiOn = settings.midiOn;

    const int count = std::clamp (static_cast<int> (settings.plateCount), 1, 4);
    float decaySum = 0.0f;
    for (int k = 0; k < count; ++k)
        decaySum += plateMaterial (settings.material[static_cast<std::size_t> (k)]).decayScale;
    // The average over the plates in use, for loudnessCompensation: two plates with scales 1.0 and
    // 0.5 give 0.75.
    meanDecayScale = decaySum / static_cast<float> (count);

    const auto p = makeVoiceParameters (settings);
    // The outgoing voice needs the new values as well, since it is still heard during a crossfade.
    voices[0].setParameters (p);
    voices[1].setParameters (p);

    // A non-finite plate value keeps the last one posted, so it changes nothing.
    const PlateStructure plates (settings, lastGeometry, lastCrossovers);
    // Compared with the values last posted, not last received, so a slow movement adds up: in
    // steps of 0.00004 the third one, at 0.00012, passes the geometry tolerance. The crossovers
    // have no tolerance; there the smallest difference counts.
    bool changed = settings.plateCount != lastPlateCount;
    for (std::size_t k = 0; k < 3 && ! changed; ++k)
        changed = differs (plates.crossovers[k], lastCrossovers[k], 0.0f);
    for (std::size_t k = 0; k < 4 && ! changed; ++k)
        for (auto field : geometryFields)
            if (differs (plates.geometry[k].*field, lastGeometry[k].*field, 1.0e-4f))
            {
                changed = true;
                break;
            }
    if (! changed)
        return;

    PlateModelRequest request;
    for (std::size_t k = 0; k < 4; ++k)
        lastGeometry[k] = request.geometry[k] = plates.geometry[k];
    for (std::size_t k = 0; k < 3; ++k)
        lastCrossovers[k] = request.crossovers[k] = plates.crossovers[k];
    lastPlateCount = request.plateCount = settings.plateCount;
    // fetch_add returns the old count, so adding 1 gives this request its own, rising number.
    // updateControlBlock uses such numbers to tell new models from outdated ones.
    request.sequence = builder.requestCounter.fetch_add (1) + 1;
    builder.requests.publish (request);
}

// Non-finite values return the control to rest at 0. Only targets are set here; whether MIDI is
// heeded is decided in updateControlBlock.
void PlateEngine::setMidi (float newPitchBend, float newModWheel) noexcept
{
    pitchBend.target = std::isfinite (newPitchBend) ? std::clamp (newPitchBend, -1.0f, 1.0f) : 0.0f;
    modWheel.target = std::isfinite (newModWheel) && newModWheel > 0.0f ? std::min (newModWheel, 1.0f) : 0.0f;
}

VoiceParameters PlateEngine::makeVoiceParameters (const EngineSettings& settings) noexcept
{
    // Every value is made finite here: the voices' smoothers would turn an infinite target into NaN and
    // never leave it. A negative decay would make every mode grow instead of ring out, an air factor outside
    // its range can overflow the decay times, and a band level beyond its range would take seconds to glide
    // back; those three are held to their ranges as well. The voices clamp the rest.
    constexpr float unbounded = std::numeric_limits<float>::max();
    const EngineSettings defaults;
    VoiceParameters p;
    p.decay = finiteWithin (settings.decay, defaults.decay, 0.0f, unbounded);
    p.airFactor = finiteWithin (settings.airFactor, defaults.airFactor, 0.1f, 1.0f);
    p.sloshRate = finiteOr (settings.sloshRate, defaults.sloshRate);
    p.orbitRate = finiteOr (settings.orbitRate, defaults.orbitRate);
    for (std::size_t k = 0; k < 4; ++k)
    {
        p.bandDecay[k] = finiteOr (settings.bandDecay[k], defaults.bandDecay[k]);
        p.bandLevel[k] = finiteWithin (settings.bandLevel[k], defaults.bandLevel[k], 0.0f, 2.0f);
        p.water[k] = finiteOr (settings.water[k], defaults.water[k]);
        p.orbit[k] = finiteOr (settings.orbit[k], defaults.orbit[k]);
        p.whoop[k] = finiteOr (settings.whoop[k], defaults.whoop[k]);
        p.drift[k] = finiteOr (settings.drift[k], defaults.drift[k]);
        const auto& metal = plateMaterial (settings.material[k]);
        p.pitchScale[k] = metal.pitchScale;
        p.decayScale[k] = metal.decayScale;
    }
    return p;
}

// The follow setting stretches both times exponentially: from 0 through 0.5 to 1 the attack goes
// 42, 130, 402 ms and the release 150, 450, 1350 ms. The envelope advances once per control block,
// hence controlRate and not the sample rate.
void PlateEngine::updateFollowCoefficients() noexcept
{
    const double f = std::clamp (static_cast<double> (sidechainFollow), 0.0, 1.0);
    followAttack = static_cast<float> (std::exp (-1.0 / (0.042 * std::pow (9.571, f) * controlRate)));
    followRelease = static_cast<float> (std::exp (-1.0 / (0.15 * std::pow (9.0, f) * controlRate)));
}

// The voice's base gain, lowered when the model's present level b lies more than 6 dB above its
// reference c. With b = 10 c, d is 1 (20 dB) and the gain is multiplied by 10^-0.7, or -14 dB,
// which leaves the 6 dB. At exactly 6 dB the factor is 1, so the gain does not jump there, and it
// is never raised.
float PlateEngine::loudnessCompensation (int voice) const noexcept
{
    const auto v = static_cast<std::size_t> (voice);
    const float g = voiceGain[v];
    const double energy = voices[v].modelEnergy;
    // Written as a negation so that a NaN energy also returns the base gain.
    if (! (energy > 0.0))
        return g;
    const double b = std::sqrt (energy);
    const double c = std::sqrt (static_cast<double> (meanDecayScale)) * voiceNormalisation[v];
    if (! (b > 0.0) || ! (c > 0.0))
        return g;
    const double d = std::log10 (b / c);
    if (20.0 * d > 6.0)
        return static_cast<float> (g * std::pow (10.0, 0.3 - d));
    return g;
}

// Runs once per control block, before the block's samples are read, so the peaks it uses come from
// the block before.
void PlateEngine::updateControlBlock() noexcept
{
    mix.step();
    // An exponential glide only creeps up on its target. Landing on it makes a fully dry or fully
    // wet mix exact, with the other gain at 0.
    if (std::abs (mix.target - mix.current) < 1.0e-6f)
        mix.current = mix.target;
    wetGain = mix.current;
    dryGain = 1.0f - mix.current;

    // Saved before the smoother steps: process glides the delay from this value to the new one
    // across the block.
    previousPredelay = predelaySamples.current;
    inputGain.step();
    tilt.step();
    predelaySamples.step();
    lowCut.step();
    lowCutFrequency = lowCut.current;
    lowCutCoefficient = static_cast<float> (std::exp (-twoPi * lowCutFrequency / sampleRate));

    // Maps the peak to 0..1 with early saturation: 0.1 gives 0.42 and 1.0 gives 0.996. An inactive
    // sidechain counts as level 0, so the envelope releases smoothly instead of being cut off.
    const float level = sidechainActive && sidechainPeak > 0.0f ? 1.0f - std::exp (-5.5f * sidechainPeak) : 0.0f;
    sidechainEnvelope = level + (sidechainEnvelope - level) * (level > sidechainEnvelope ? followAttack : followRelease);
    // Ends the release at a true zero, before it decays into subnormal numbers.
    if (sidechainEnvelope < 1.0e-6f)
        sidechainEnvelope = 0.0f;
    sidechainPeak = 0.0f;

    const float p = inputPeak;
    // Both envelopes rise at the same speed, but the fast one falls ten times as quickly, so they
    // part when the input fades.
    fastEnvelope = p + (fastEnvelope - p) * (p > fastEnvelope ? fastRise : fastFall);
    slowEnvelope = p + (slowEnvelope - p) * (p > slowEnvelope ? slowRise : slowFall);
    inputPeak = 0.0f;
    // Near 0 while the input holds up and near 1 in its tail: fast 0.1 over slow 0.4 gives 0.75.
    // Near silence it is set to 0, which also avoids dividing by almost nothing.
    const float tailness = slowEnvelope > 1.0e-6f ? std::clamp (1.0f - fastEnvelope / slowEnvelope, 0.0f, 1.0f) : 0.0f;
    // Blends from no effect to full dependence on the tail: tailness 0.75 at bloom 0.5 gives
    // 0.875, and bloom 0 always gives 1.
    bloomFactor = 1.0f + (tailness - 1.0f) * sidechainBloom;

    pitchBend.step();
    modWheel.step();
    // The smoothers step even with MIDI off, so switching it on picks up the controllers' present
    // position.
    const float pb = midiOn ? pitchBend.current : 0.0f;
    const float mw = midiOn ? modWheel.current : 0.0f;

    const float whoop = std::clamp (pb + sidechainEnvelope * sidechainWhoopDepth * bloomFactor, -1.0f, 1.0f);
    const float slosh = std::max (mw + sidechainEnvelope * sidechainSloshDepth, 0.0f);
    for (auto& voice : voices)
    {
        voice.whoopInput = whoop;
        voice.sloshInput = slosh;
    }
    voices[0].updateBlock();
    voices[1].updateBlock();

    if (crossfadeRemaining > 0)
    {
        const int r = crossfadeRemaining;
        crossfadeRemaining = r - 1;
        // Runs from one step above 0 to a quarter turn on the last step. Sine and cosine keep the
        // summed power of the two weights constant; halfway, both are 0.707.
        const float theta = static_cast<float> (crossfadeLength - r + 1) * halfPiF / static_cast<float> (crossfadeLength);
        incomingWeight = std::sin (theta);
        outgoingWeight = std::cos (theta);
    }
    else if (builder.models.takeLatest (stagingModel)
             && static_cast<std::uint32_t> (stagingModel.version) > lastModelVersion)
    {
        const int idle = 1 - activeVoice;
        const auto i = static_cast<std::size_t> (idle);
        voices[i].loadModelForCrossfade (stagingModel);
        voiceNormalisation[i] = stagingModel.normalisation;
        voiceGain[i] = stagingModel.normalisation > 0.0f ? 1.0f / stagingModel.normalisation : 0.0f;
        // The gain may jump here because the incoming weight starts at 0; gliding from the
        // previous model's gain would colour the fade.
        outputGain[i].current = outputGain[i].target = voiceGain[i];
        lastModelVersion = static_cast<std::uint32_t> (stagingModel.version);
        crossfadeRemaining = crossfadeLength;
        // From here on the active voice is the incoming one, though it has weight 0 for this
        // block; the first fade step follows in the next.
        activeVoice = idle;
        incomingWeight = 0.0f;
        outgoingWeight = 1.0f;
    }

    // Done last, so that a voice loaded just above is already judged by its new gain and
    // normalisation.
    for (int v = 0; v < 2; ++v)
    {
        auto& gain = outputGain[static_cast<std::size_t> (v)];
        gain.target = loudnessCompensation (v);
        gain.step();
    }
}

// controlCountdown carries over between calls, so control blocks keep their length whatever buffer
// sizes the caller uses. A null sidechainL turns the sidechain off, a null sidechainR makes it
// mono, and equal output pointers mean mono output.
void PlateEngine::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                           const float* sidechainL, const float* sidechainR) noexcept
{
    sidechainActive = sidechainOn && sidechainL != nullptr;
    const bool monoOutput = outL == outR;

    float* const wet = scratch[wetInput];
    float* const aL = scratch[activeLeft];
    float* const aR = scratch[activeRight];
    float* const oL = scratch[outgoingLeft];
    float* const oR = scratch[outgoingRight];

    for (int start = 0; start < numSamples;)
    {
        if (controlCountdown == 0)
        {
            updateControlBlock();
            controlCountdown = controlBlockSize;
        }
        // A chunk ends at the control block border or the buffer's end, whichever comes first, so
        // gains and crossfade weights are constant within it.
        const int c = std::min (controlCountdown, numSamples - start);
        // Samples of the current control block already processed; the pre-delay glide continues
        // from there when a block is split between calls.
        const int p0 = controlBlockSize - controlCountdown;

        // Input stage. Every input and sidechain sample of the chunk is read here, before any output of
        // the chunk is written, so the caller may hand the same channels in and out.
        const float gain = inputGain.current;
        const float k = lowCutCoefficient;
        const float kt = tiltCoefficient;
        const float tiltAmount = tilt.current;
        for (int j = 0; j < c; ++j)
        {
            const int t = start + j;
            float x = clean ((inL[t] + inR[t]) * 0.5f);
            // Measured before the drive gain, so turning up the drive does not shift the tail
            // detection.
            inputPeak = std::max (inputPeak, std::abs (x));
            x *= gain;
            // Each pass subtracts a one-pole low-pass from the signal; two in a row make a
            // high-pass of 12 dB per octave.
            for (auto& state : lowCutState)
            {
                state = k * state + (1.0f - k) * x;
                x -= state;
            }
            // The state is the low part, so x - 2 low is the high part minus the low part. A tilt
            // of 1 leaves twice the highs, -1 twice the lows, and 0 the signal unchanged.
            tiltState = kt * tiltState + (1.0f - kt) * x;
            x = x + tiltAmount * (x - 2.0f * tiltState);

            // Only finite samples enter the ring: a later, longer pre-delay reads old samples again.
            predelayRing[predelayWrite] = clean (x);
            predelayWrite = (predelayWrite + 1) & predelayMask;

            // The delay moves in a straight line and reaches the new value exactly on the block's
            // last sample (p0 + j + 1 = controlBlockSize), so the next block joins without a step.
            const float d = previousPredelay + (predelaySamples.current - previousPredelay) * static_cast<float> (p0 + j + 1)
                                             / static_cast<float> (controlBlockSize);
            const auto n = static_cast<std::uint32_t> (d);
            // Third-order Lagrange interpolation over four samples. A delay of 2.5 gives n = 2 and
            // f = 0.5, with weights -0.0625, 0.5625, 0.5625 and -0.0625 on the samples 1 to 4
            // back; f = 0 returns sample n alone.
            const float f = d - static_cast<float> (n);
            // The write index already points past the newest sample, hence the extra 1: s(0) is
            // the sample just stored. Unsigned wrap-around and the mask keep the index inside the
            // ring.
            const auto s = [this] (std::uint32_t back) { return predelayRing[(predelayWrite - 1 - back) & predelayMask]; };
            // Samples near the float limit can overflow here; the voices take only finite input.
            wet[j] = clean (-f * (f - 1.0f) * (f - 2.0f) / 6.0f * s (n - 1) + (f + 1.0f) * (f - 1.0f) * (f - 2.0f) / 2.0f * s (n)
                            - (f + 1.0f) * f * (f - 2.0f) / 2.0f * s (n + 1) + (f + 1.0f) * f * (f - 1.0f) / 6.0f * s (n + 2));

            if (sidechainActive)
            {
                const float sc = clean (sidechainR != nullptr ? (sidechainL[t] + sidechainR[t]) * 0.5f : sidechainL[t]);
                sidechainPeak = std::max (sidechainPeak, std::abs (sc));
            }
        }
        for (auto& state : lowCutState)
            state = settledState (state);
        tiltState = settledState (tiltState);

        // Voices.
        const auto active = static_cast<std::size_t> (activeVoice);
        std::fill (aL, aL + c, 0.0f);
        std::fill (aR, aR + c, 0.0f);
        voices[active].render (wet, aL, aR, c);
        const float gA = outputGain[active].current;
        // Outside a crossfade only the active voice is rendered, which saves the cost of the
        // second one.
        if (crossfadeRemaining < 1 && outgoingWeight <= 0.0f)
        {
            for (int j = 0; j < c; ++j)
            {
                aL[j] *= gA;
                aR[j] *= gA;
            }
        }
        else
        {
            const auto outgoing = 1 - active;
            std::fill (oL, oL + c, 0.0f);
            std::fill (oR, oR + c, 0.0f);
            // The outgoing voice keeps receiving the same input, so its sound fades under its
            // weight alone and does not also die away for want of excitation.
            voices[outgoing].render (wet, oL, oR, c);
            const float wO = outputGain[outgoing].current * outgoingWeight;
            const float wA = gA * incomingWeight;
            for (int j = 0; j < c; ++j)
            {
                aL[j] = wO * oL[j] + wA * aL[j];
                aR[j] = wO * oR[j] + wA * aR[j];
            }
            // The cosine of the last step may round to just above 0; clearing it lets the next
            // chunk take the single-voice path.
            if (crossfadeRemaining == 0)
                outgoingWeight = 0.0f;
        }

        // Stereo stage, limiter and mix.
        for (int j = 0; j < c; ++j)
        {
            const int t = start + j;
            float L = aL[j];
            float R = aR[j];
            applyStereoStage (L, R);
            applyLimiter (L, R);

            // Both dry samples are read before either output is written, since the channels may be
            // shared. The dry path takes the raw input, without drive, filters or pre-delay.
            const float dryL = clean (inL[t]);
            const float dryR = clean (inR[t]);
            // With a single output buffer a second write would replace the first, so the two wet
            // channels are averaged into one.
            if (monoOutput)
                outL[t] = (L + R) * 0.5f * wetGain + dryGain * dryL;
            else
            {
                outL[t] = L * wetGain + dryGain * dryL;
                outR[t] = R * wetGain + dryGain * dryR;
            }
        }

        controlCountdown -= c;
        start += c;
    }
}

} // namespace brevaro
