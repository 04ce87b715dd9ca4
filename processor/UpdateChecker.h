#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevaro
{

/** Asks the maker's update feed, on a thread of its own, whether a version newer than the running one exists,
    and keeps the answer as a status for the editor to poll.

    Nothing checks on its own: a check runs only when `startCheck` is called (the editor's "Check for Updates"
    button), never at start-up and never on the audio thread. One check is one HTTPS GET of a small JSON
    document whose member "latest" holds the newest version; redirects are not followed, only statuses 200 to
    299 count, and a body over 65,536 bytes is refused.

    The message thread calls `startCheck` and `getStatus`, and destroys the checker; `run` is the checker's
    own thread. `statusLock` and `streamLock` are never held together, and neither is held while the network
    is awaited. */
class UpdateChecker : public juce::Thread
{
public:
    /** What the last check found. */
    enum Status : std::int32_t
    {
        idle = 0,            ///< no check since construction
        checking = 1,        ///< a check is running
        upToDate = 2,        ///< the feed's version is not newer than the running one
        updateAvailable = 3, ///< the feed names a newer version
        failed = 4           ///< the feed could not be read or made no sense
    };

    /** The status and the feed's version text, copied together. */
    struct StatusInfo
    {
        int status = idle;          ///< a value of `Status`
        juce::String latestVersion; ///< the feed's version after upToDate or updateAvailable, else empty
    };

    /** Points the checker at the product's feed; starts no thread and touches no network. */
    UpdateChecker();

    /** Points the checker at another feed address, for tests that run a local server. Only an https address
        or a plain http address on 127.0.0.1 is accepted; with any other address every check fails without
        connecting anywhere. */
    explicit UpdateChecker (const juce::URL& feedAddress);

    /** Cancels a check in progress (an open download returns at once) and waits up to 10 s for it to end;
        a check cut short this way leaves the status as it was. */
    ~UpdateChecker() override;

    /** Starts one check against `version`, or against the running version when it is empty. Message thread.
        While a check runs this does nothing, so one check at a time. */
    void startCheck (const juce::String& version);

    /** The status and the feed's version, copied under the status lock; polled by the editor's timer. */
    StatusInfo getStatus() const;

    /** One check: the body of the checker's thread. */
    void run() override;

    /** Splits a version text into its leading dot-separated numbers (each of at most 9 digits) and the rest.
        A text that does not start with a digit gives no numbers and is all suffix; a number of more than
        9 digits gives no numbers and no suffix. Works on the UTF-8 bytes of the text. */
    static void parseVersion (const std::string& text, std::vector<int>& numbers, std::string& suffix);

    /** Splits a version suffix such as "-rc10" into the text before its trailing digits ("-rc") and those
        digits ("10"). */
    static void splitTrailingNumber (const std::string& suffix, std::string& text, std::string& digits);

    /** True when the version text `latest` names a newer version than `current`: numbers compare as integers
        (a missing number counts as 0), then a release beats a pre-release of the same numbers, then the
        suffixes compare. A text without a leading number is never newer, nor is anything compared with
        one. */
    static bool isNewerVersion (const juce::String& latest, const juce::String& current);

private:
    void setStatus (int newStatus, juce::String newLatestVersion);
    void clearActiveStream();

    juce::URL feedUrl;                               // empty when the given address was refused
    juce::String currentVersion;                     // written by startCheck only while the thread is stopped
    juce::CriticalSection streamLock;                // guards activeStream
    juce::WebInputStream* activeStream = nullptr;    // the open download, so the destructor can cancel it
    mutable juce::CriticalSection statusLock;        // guards status and latestVersion, always together
    std::int32_t status = idle;
    juce::String latestVersion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};

} // namespace brevaro
