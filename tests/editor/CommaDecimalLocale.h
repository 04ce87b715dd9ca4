#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

namespace brevaro::test
{

/** Switches the whole process (C and C++ locales) to a locale whose decimal separator is the comma, as a
    host running in a German or French desktop session does, and back to "C" when it goes out of scope. The
    machine may have no such locale installed: one is then compiled from the system's locale sources into a
    private folder (localedef needs no privileges). `reason` says why when none could be had. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (tryUse (name))
                return;

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("brevaro-test-locales");

        if (!folder.getChildFile ("de_DE.UTF-8").isDirectory())
        {
            folder.createDirectory();
            juce::ChildProcess localedef;
            const juce::StringArray command {
                "localedef", "-i",    "de_DE",
                "-f",        "UTF-8", folder.getChildFile ("de_DE.UTF-8").getFullPathName()
            };

            if (!localedef.start (command, juce::ChildProcess::wantStdErr))
            {
                reason = "localedef could not be started";
                return;
            }

            const auto output = localedef.readAllProcessOutput();
            localedef.waitForProcessToFinish (60000);

            if (!folder.getChildFile ("de_DE.UTF-8").isDirectory())
            {
                reason = "localedef could not compile de_DE.UTF-8: " + output.toStdString();
                return;
            }
        }

        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

        if (!tryUse ("de_DE.UTF-8"))
            reason = "de_DE.UTF-8 was compiled but cannot be selected";
    }

    ~CommaDecimalLocale()
    {
        std::setlocale (LC_ALL, "C");
        std::locale::global (std::locale::classic());
    }

    bool isActive() const { return reason.empty(); }

    std::string reason = "not tried";

private:
    bool tryUse (const char* name)
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            return false;

        // Only a locale that really writes and reads the comma shows the fault being guarded against.
        if (std::localeconv()->decimal_point[0] != ',')
        {
            std::setlocale (LC_ALL, "C");
            return false;
        }

        try
        {
            std::locale::global (std::locale (name));
        }
        catch (const std::runtime_error&)
        {
            std::setlocale (LC_ALL, "C");
            return false;
        }

        reason.clear();
        return true;
    }

    JUCE_DECLARE_NON_COPYABLE (CommaDecimalLocale)
};

} // namespace brevaro::test
