/*
 * Builds the JUCE parameter layout, giving each parameter its name, range, default and unit.
 * createParameterLayout feeds a LayoutBuilder strictly in list order; the builder takes the ID
 * from the position and counts what it adds, and take() hands the result over at the end. The
 * range helpers turn plain limits into JUCE ranges with a shared step. Defaults for most of a
 * band's plate settings come from a default-constructed PlateGeometry, so a change there changes
 * the parameters too.
 */
#include "processor/ParameterLayout.h"

#include "engine/PlateGeometry.h"
#include "engine/PlateMaterial.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace brevaro
{
namespace
{
    // The step applies in each parameter's own unit, so it is 0.001 s for decay and 0.001 Hz for a
    // crossover.
    constexpr float gridInterval = 0.001f;

    // Adds parameters at their list positions; the position picks the ID, so an ID can never drift
    // away from where the snapshot expects it.
    class LayoutBuilder
    {
    public:
        // JUCE uses the version hint to order parameters for Audio Unit hosts, with higher hints
        // after lower ones whatever the list position. Keep the hint of an existing parameter as
        // it is, or its place in those hosts can shift.
        void addFloat (int index,
                       const juce::String& name,
                       juce::NormalisableRange<float> range,
                       float defaultValue,
                       const char* label = "",
                       int versionHint = 1)
        {
            checkPosition (index);
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterId (index), versionHint },
                                                                     name,
                                                                     range,
                                                                     defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withLabel (label)));
        }

        // The parameter's plain value is the zero-based index into choices, so reordering the
        // strings changes what saved values mean.
        void addChoice (int index, const juce::String& name, const juce::StringArray& choices, int defaultIndex, int versionHint)
        {
            checkPosition (index);
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { parameterId (index), versionHint },
                                                                      name,
                                                                      choices,
                                                                      defaultIndex));
        }

        // Call once and last: the layout is moved out, leaving the builder with nothing to give.
        // The count check runs in debug builds.
        juce::AudioProcessorValueTreeState::ParameterLayout take()
        {
            jassert (added == numParameters);
            return std::move (layout);
        }

    private:
        void checkPosition (int index)
        {
            // Catches a gap, a repeat or a swap at the first wrong call. The quiet form still
            // mentions index in release builds, which avoids an unused-parameter warning.
            jassertquiet (index == added);
            ++added;
        }

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Both the number added so far and the next position expected.
        int added = 0;
    };

    // The parts are joined without a separator, so the suffix brings its own leading space:
    // "Lo-Mid" and " Decay" give "Lo-Mid Decay".
    juce::String bandName (int band, const char* suffix)
    {
        return juce::String (bandNamePrefixes[static_cast<std::size_t> (band)]) + suffix;
    }
} // namespace

juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end, gridInterval, 1.0f, false };
}

// JUCE normalises as proportion^skew, so the skew solves proportion^skew = 0.5 at the centre. For
// decay the proportion is (3 - 0.2) / (12 - 0.2), about 0.237, which gives a skew of about 0.48.
juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    // A centre equal to start would take the log of 0, and one equal to end would divide by
    // log(1), which is 0.
    jassert (start < centre && centre < end);
    // Single precision, as the framework's own skew-for-centre computes it.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, gridInterval, skew, false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using P = ParameterIndex;
    LayoutBuilder builder;

    builder.addFloat (P::mix, "Mix", linearRange (0.0f, 1.0f), 0.35f);
    builder.addFloat (P::decay, "Decay", centredRange (0.2f, 12.0f, 3.0f), 3.0f, "s");
    builder.addFloat (P::air, "Air", linearRange (0.0f, 1.0f), 0.5f, "", 2);
    // The three crossovers share one range and may be set in any order; readParameters spaces the
    // engine's copy.
    builder.addFloat (P::xover1, "Xover Low", centredRange (20.0f, 20000.0f, 250.0f), 250.0f, "Hz");
    builder.addFloat (P::xover2, "Xover Mid", centredRange (20.0f, 20000.0f, 1000.0f), 1000.0f, "Hz");
    builder.addFloat (P::xover3, "Xover High", centredRange (20.0f, 20000.0f, 4000.0f), 4000.0f, "Hz");

    // Decay and level alternate, filling positions 6 to 13 so that inGain follows at 14.
    for (int band = 0; band < numBands; ++band)
    {
        builder.addFloat (P::bandDecay (band), bandName (band, " Decay"), centredRange (0.25f, 4.0f, 1.0f), 1.0f, "x");
        builder.addFloat (P::bandLevel (band), bandName (band, " Level"), linearRange (0.0f, 2.0f), 1.0f);
    }

    builder.addFloat (P::inGain, "Drive", linearRange (0.0f, 2.0f), 1.0f);
    builder.addFloat (P::tilt, "Tilt", linearRange (-1.0f, 1.0f), 0.0f);
    // The centre of 60 ms only shapes the control's travel; the default is no delay.
    builder.addFloat (P::predelay, "Pre-Delay", centredRange (0.0f, 250.0f, 60.0f), 0.0f, "ms");
    builder.addFloat (P::wetLoCut, "Low Cut", centredRange (20.0f, 250.0f, 60.0f), 35.0f, "Hz");

    // The default plate is the default state's plate: its fields are the block's defaults.
    const PlateGeometry plate;
    const auto unit = linearRange (0.0f, 1.0f);
    // Keeps drivers, pickups and water off the plate's edges.
    const auto position = linearRange (0.05f, 0.95f);

    // A band's whole block is added before the next band's: band 0 takes 18 to 32 and band 3 ends
    // at 77, just before sloshRate at 78.
    for (int band = 0; band < numBands; ++band)
    {
        const auto at = [band] (int blockPosition) { return P::bandBlock (band, blockPosition); };
        // The default is written out because this is the 0..1 setting, whereas the plate's own
        // size field is in Hz.
        builder.addFloat (at (P::size), bandName (band, " Size"), unit, 0.5f);
        builder.addFloat (at (P::stiffness), bandName (band, " Stiffness"), unit, plate.stiffness);
        builder.addFloat (at (P::shape), bandName (band, " Shape"), linearRange (1.0f, 3.0f), plate.shape);
        builder.addFloat (at (P::driverX), bandName (band, " Driver X"), position, plate.driverX);
        builder.addFloat (at (P::driverY), bandName (band, " Driver Y"), position, plate.driverY);
        builder.addFloat (at (P::pickLX), bandName (band, " Pickup L X"), position, plate.pickLX);
        builder.addFloat (at (P::pickLY), bandName (band, " Pickup L Y"), position, plate.pickLY);
        builder.addFloat (at (P::pickRX), bandName (band, " Pickup R X"), position, plate.pickRX);
        builder.addFloat (at (P::pickRY), bandName (band, " Pickup R Y"), position, plate.pickRY);
        builder.addFloat (at (P::waterX), bandName (band, " Water X"), position, plate.waterX);
        builder.addFloat (at (P::waterY), bandName (band, " Water Y"), position, plate.waterY);
        builder.addFloat (at (P::water), bandName (band, " Water"), unit, 0.0f);
        builder.addFloat (at (P::orbit), bandName (band, " Orbit"), unit, 0.0f);
        builder.addFloat (at (P::whoop), bandName (band, " Whoop"), unit, 0.0f);
        builder.addFloat (at (P::drift), bandName (band, " Drift"), unit, 0.0f);
    }

    const juce::StringArray offOn { "Off", "On" };

    builder.addFloat (P::sloshRate, "Slosh Rate", centredRange (0.1f, 3.0f, 0.8f), 0.8f, "Hz");
    builder.addFloat (P::orbitRate, "Orbit Rate", centredRange (0.02f, 5.0f, 0.5f), 0.5f, "Hz");
    // Index 3 selects "4", so all four plates are on by default.
    builder.addChoice (P::plates, "Plates", { "1", "2", "3", "4" }, 3, 1);
    builder.addChoice (P::scOn, "Sidechain Modulation", offOn, 0, 2);
    builder.addFloat (P::scWhoop, "Sidechain Whoop", unit, 0.0f, "", 2);
    builder.addFloat (P::scSlosh, "Sidechain Slosh", unit, 0.0f, "", 2);
    builder.addFloat (P::scFollow, "Sidechain Follow", unit, 0.5f, "", 2);
    builder.addFloat (P::scBloom, "Sidechain Bloom", unit, 0.0f, "", 2);
    builder.addChoice (P::midiOn, "MIDI Control", offOn, 0, 2);

    juce::StringArray metals;
    // Follows the order of plateMaterials, because the chosen index is later used as an index into
    // that table.
    for (const auto& material : plateMaterials)
        metals.add (material.name);

    for (int band = 0; band < numBands; ++band)
        builder.addChoice (P::bandMaterial (band), bandName (band, " Material"), metals, 0, 2);

    // Mute and solo alternate from 91 to 98, which completes the 99 parameters that take()
    // expects.
    for (int band = 0; band < numBands; ++band)
    {
        builder.addChoice (P::bandMute (band), bandName (band, " Mute"), offOn, 0, 2);
        builder.addChoice (P::bandSolo (band), bandName (band, " Solo"), offOn, 0, 2);
    }

    return builder.take();
}

} // namespace brevaro
