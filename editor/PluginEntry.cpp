#include "editor/PlateEditor.h"

//======================================================================================================================
// The plug-in wrappers (VST3 and standalone) create the processor through this function. It lives beside the
// window so that the processor library never depends on the editor: the processor is told how to make its
// window here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brevaro::BrevaroProcessor (&brevaro::createPlateEditor);
}
