// A user's session with the built Brevaro.vst3's window inside a host, through the X server's own mouse,
// while the host plays audio with every motion on: knobs dragged, the about box opened and closed, a host
// resize, and the window closed in the middle of a drag. What the host saves afterwards holds every change,
// and a new instance restores it.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

using brevaro::test::findParameter;

class HostedWindowSessionTest : public brevaro::test::HostedWindowTest
{
};

TEST_F (HostedWindowSessionTest, AScriptedSessionInTheHostLandsEveryChangeInTheSavedState)
{
    // Every motion on, as the host's automation would set it: each plate's water, orbit, whoop and drift.
    int motions = 0;
    for (auto* parameter : instance->getParameters())
        for (const char* name : { " Water", " Orbit", " Whoop", " Drift" })
            if (parameter->getName (100).endsWith (name))
            {
                parameter->setValueNotifyingHost (0.8f);
                ++motions;
            }
    ASSERT_GE (motions, 16);

    auto* decay = findParameter (*instance, "Decay");
    auto* mix = findParameter (*instance, "Mix");
    ASSERT_NE (decay, nullptr);
    ASSERT_NE (mix, nullptr);
    const float decayBefore = decay->getValue();
    const float mixBefore = mix->getValue();

    instance->prepareToPlay (48000.0, 512);
    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (5);
            for (int block = 0; running.load(); ++block)
            {
                const float level = (block % 40) < 8 ? 0.3f : 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, level * (random.nextFloat() - 0.5f));
                instance->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        if (!std::isfinite (buffer.getSample (ch, i)))
                            finite = false;
                ++blocksPlayed;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

    auto window = openWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->getWidth(), 1000);

    // Design points of the canvas at zoom 1: the middle of the Decay and Mix knobs, the help button, an empty
    // spot of the background.
    const auto at
        = [&window] (int x, int y) { return window->getScreenPosition() + juce::Point<int> (x, y); };
    const auto decayKnob = at (72, 540);
    const auto mixKnob = at (708, 540);

    input.drag (decayKnob, decayKnob - juce::Point<int> (0, 60));
    EXPECT_TRUE (brevaro::test::dispatchUntil ([&] { return decay->getValue() > decayBefore; }));

    // The about box opened and closed by a click beside it. While it is open it takes the mouse from the rest
    // of the window: the drag on the Mix knob below moves the knob only once it is gone.
    input.click (at (977, 22));
    input.click (at (200, 700));

    // The host makes the window larger; the canvas scales with it.
    window->setSize (1250, 978);
    EXPECT_TRUE (brevaro::test::dispatchUntil (
        [this] { return brevaro::test::xserver::hasSize (pluginWindow, 1250, 978); }))
        << "the plug-in's window took the host's size";
    EXPECT_EQ (window->getWidth(), 1250);

    // Closing in the middle of a drag.
    const auto mixKnobZoomed = at (juce::roundToInt (708 * 1.25), juce::roundToInt (540 * 1.25));
    input.moveTo (mixKnobZoomed);
    input.press();
    for (int step = 1; step <= 4; ++step)
        input.moveTo (mixKnobZoomed - juce::Point<int> (0, 12 * step));
    EXPECT_TRUE (brevaro::test::dispatchUntil ([&] { return mix->getValue() > mixBefore; }));
    const float mixDuringDrag = mix->getValue();
    instance->editorBeingDeleted (window.get());
    window.reset();
    input.moveTo (mixKnobZoomed - juce::Point<int> (0, 100));
    input.release();
    // Whatever the closing left queued for the audio thread has reached the plug-in once that thread has
    // played two more blocks.
    const int playedAtRelease = blocksPlayed.load();
    EXPECT_TRUE (brevaro::test::dispatchUntil ([&] { return blocksPlayed.load() >= playedAtRelease + 2; }));
    EXPECT_FLOAT_EQ (mix->getValue(), mixDuringDrag);

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const float decayAfter = decay->getValue();
    instance->releaseResources();
    instance.reset();

    auto restored = brevaro::test::createHostedInstance (formats, pluginBundle, error);
    ASSERT_NE (restored, nullptr) << error;
    // Restored within the call: the host reads the parameters back at once.
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (findParameter (*restored, "Decay")->getValue(), decayAfter, 1.0e-6f);
    EXPECT_NEAR (findParameter (*restored, "Mix")->getValue(), mixDuringDrag, 1.0e-6f);

    const auto hostXml
        = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock componentState;
    ASSERT_TRUE (componentState.fromBase64Encoding (hostXml->getChildElementAllSubText ("IComponent", {})));
    const std::string bytes (static_cast<const char*> (componentState.getData()), componentState.getSize());
    EXPECT_NE (bytes.find ("editorZoom=\"1.25\""), std::string::npos);
}
