#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace brevaro::test
{

/** Records what reaches a host from one parameter: gesture starts and ends, and value changes (plain),
    as one event list in order, e.g. { "begin", "value 500", "end" }. */
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::RangedAudioParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    int count (const std::string& kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind (kind, 0) == 0 ? 1 : 0;
        return n;
    }

    /** Every gesture closed, none nested, and every value change inside one. */
    bool gesturesBalanced() const
    {
        int depth = 0;
        for (const auto& e : events)
        {
            if (e == "begin")
                depth += 1;
            else if (e == "end")
                depth -= 1;
            else if (depth != 1)
                return false;

            if (depth < 0 || depth > 1)
                return false;
        }
        return depth == 0;
    }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;

private:
    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value " + std::to_string (parameter.convertFrom0to1 (newValue)));
    }

    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back (starting ? "begin" : "end");
    }

    JUCE_DECLARE_NON_COPYABLE (ParameterRecorder)
};

/** A press, drag or release at `x`, `y` of `component` as the framework delivers it, for calling the
    mouse handlers directly. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, float x, float y,
                                      juce::Point<float> pressedAt, int clicks = 1, bool dragged = false,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, pressedAt, now, clicks, dragged);
}

} // namespace brevaro::test
